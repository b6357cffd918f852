// Frames per second a master's full schedule carries on a UART channel at
// 19200 bit/s, through a pseudo-terminal whose far side (vorn-lin-node) echoes
// and answers at once. The bus can carry one 8-byte frame per 1.4 x nominal
// frame time (about 110 per second); the counters give the rate and its share
// of that. Run: build/bin/vorn_serial_rate_bench
#include "LinNodeProcess.h"
#include "ManagerFixture.h"
#include "SerialBusSupport.h"

#include "manager/LinFrame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

constexpr THwHandle kHw = 1;
constexpr uint16_t kBitRate = 19200;
constexpr auto kMeasureFor = std::chrono::seconds(5);

void carry(benchmark::State& state, bool requests) {
    vorn::test::ManagerFixture lin;
    vorn::test::LinNodeProcess node(lin.directory() + "/ttyLIN", {"--respond", "0x22=0102030405060708"});
    if (!node.start()) {
        state.SkipWithError("vorn-lin-node did not start");
        return;
    }
    std::string config = vorn::test::serialDeviceConfig(node.link());
    config.replace(config.find("latency-ms = 1000"), 17, "latency-ms = 20");
    lin.setConfig(config);
    if (!lin.startManager()) {
        state.SkipWithError("vorn-manager did not start");
        return;
    }
    TClientHandle master = 0;
    LIN_RegisterClient("bench master", 0, &master);
    LIN_ConnectClient(master, kHw);
    LIN_InitializeHardware(master, kHw, LinModeMaster, kBitRate);
    TLinScheduleEntry slot{};
    slot.Frame.FrameId = requests ? 0x22 : 0x10; // the node answers 0x22 only
    slot.Frame.Length = 8;
    slot.Kind = requests ? LinSlotRequest : LinSlotPublish;
    uint32_t frames = 0;
    for (auto _ : state) {
        uint32_t before = 0;
        LIN_SetScheduleEx(master, kHw, &slot, 1);
        std::this_thread::sleep_for(std::chrono::seconds(1)); // settle
        const auto counter = requests ? ClientParamReceivedMessages : ClientParamTransmittedMessages;
        LIN_GetClientParam(master, counter, &before, sizeof before);
        std::this_thread::sleep_for(kMeasureFor);
        LIN_GetClientParam(master, counter, &frames, sizeof frames);
        LIN_SetScheduleEx(master, kHw, nullptr, 0);
        frames -= before;
    }
    const double seconds = std::chrono::duration<double>(kMeasureFor).count();
    const double capacity = 1e6 / double(vorn::lin::maxFrameUs(8, kBitRate));
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["bus_capacity_per_s"] = capacity;
    state.counters["share_percent"] = 100.0 * frames / seconds / capacity;
    LIN_UnregisterClient(master);
    lin.stopManager();
}

void BM_SerialPublishedFrames(benchmark::State& state) {
    carry(state, false);
}
void BM_SerialRequestedFrames(benchmark::State& state) {
    carry(state, true);
}
BENCHMARK(BM_SerialPublishedFrames)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SerialRequestedFrames)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
