// A UART channel at 19200 bit/s against vorn-lin-node, whose wire gives each
// byte its bit time and passes it back after an adapter latency:
//  - frames per second a master carries, written (LIN_WriteFrames, the queue
//    kept full) and scheduled, against the bus limit (124 bit times for a
//    frame of 8 bytes: about 155 per second) and the schedule's slot limit
//    (1.4 times that: about 110);
//  - how long the header holds the wire (break to protected ID), p50 and p99,
//    with 0, 1 and 4 ms of adapter latency; the budget is 34 x 1.4 bit times;
//  - bus errors while CPU hogs keep both cores busy and a schedule runs with
//    the default latency allowance (goal: none).
// Run: build/bin/vorn_serial_rate_bench [--benchmark_filter=...]
// VORN_HOG_SECONDS sets the hog run (default 60). The node stands for an
// adapter and a bus, which a host's load does not slow: it runs at nice -10
// (when allowed; the label says so), the manager at the hogs' nice 0.
#include "EndWithTheTest.h"
#include "LinNodeProcess.h"
#include "ManagerFixture.h"
#include "ProcessFigures.h"
#include "SerialBusSupport.h"

#include "manager/LinFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr THwHandle kHw = 1;
constexpr uint16_t kBitRate = 19200;
constexpr auto kMeasureFor = std::chrono::seconds(5);

// A manager with one UART channel on a timed node; the master initialized.
struct Bench {
    vorn::test::ManagerFixture lin;
    std::optional<vorn::test::LinNodeProcess> node;
    TClientHandle master = 0;

    bool start(benchmark::State& state, std::vector<std::string> nodeArguments,
               const char* latencyLine) {
        nodeArguments.insert(nodeArguments.end(), {"--respond", "0x22=0102030405060708"});
        node.emplace(lin.directory() + "/ttyLIN", nodeArguments);
        if (!node->start()) {
            state.SkipWithError("vorn-lin-node did not start");
            return false;
        }
        std::string config = vorn::test::serialDeviceConfig(node->link());
        config.replace(config.find("latency-ms = 1000\n"), 18, latencyLine);
        lin.setConfig(config);
        if (!lin.startManager()) {
            state.SkipWithError("vorn-manager did not start");
            return false;
        }
        LIN_RegisterClient("bench master", 0, &master);
        LIN_ConnectClient(master, kHw);
        LIN_InitializeHardware(master, kHw, LinModeMaster, kBitRate);
        return true;
    }
    ~Bench() {
        if (master) {
            LIN_UnregisterClient(master);
        }
        lin.stopManager();
    }
    uint32_t counter(uint16_t code) const {
        uint32_t value = 0;
        LIN_GetClientParam(master, code, &value, sizeof value);
        return value;
    }
    uint32_t busErrors() const {
        uint32_t counts[LIN_BUS_ERROR_KINDS] = {};
        LIN_GetHardwareParam(kHw, HwParamErrorCounters, counts, sizeof counts);
        uint32_t sum = 0;
        for (uint32_t c : counts) {
            sum += c;
        }
        return sum;
    }
    // "errors 0/0/0/0/1/0": the counters in the order of the LinBusErr codes.
    std::string errorKinds() const {
        uint32_t counts[LIN_BUS_ERROR_KINDS] = {};
        LIN_GetHardwareParam(kHw, HwParamErrorCounters, counts, sizeof counts);
        std::string text = "errors ";
        for (int i = 0; i < LIN_BUS_ERROR_KINDS; ++i) {
            text += (i ? "/" : "") + std::to_string(counts[i]);
        }
        return text;
    }
    // Keeps the send queue full with 8-byte frames until `until`.
    void writeUntil(std::chrono::steady_clock::time_point until) {
        const std::vector<TLinMsg> batch(16, TLinMsg{0x10, 8, {}, {1, 2, 3, 4, 5, 6, 7, 8}});
        while (std::chrono::steady_clock::now() < until) {
            uint16_t written = 0;
            LIN_WriteFrames(master, kHw, batch.data(), uint16_t(batch.size()), &written);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

void report(benchmark::State& state, uint32_t frames, uint32_t errors, const std::string& kinds) {
    const double seconds = std::chrono::duration<double>(kMeasureFor).count();
    const double busLimit = double(kBitRate) / double(vorn::lin::nominalFrameBits(8));
    const double slotLimit = 1e6 / double(vorn::lin::maxFrameUs(8, kBitRate));
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["bus_limit_per_s"] = busLimit;
    state.counters["share_of_bus_limit_percent"] = 100.0 * frames / seconds / busLimit;
    state.counters["share_of_slot_limit_percent"] = 100.0 * frames / seconds / slotLimit;
    state.counters["bus_errors"] = errors;
    state.SetLabel("load " + vorn::test::loadAverage() + ", " + kinds);
}

void BM_SerialWrittenFrames(benchmark::State& state) {
    Bench bench;
    if (!bench.start(state, {}, "")) {
        return;
    }
    uint32_t frames = 0;
    for (auto _ : state) {
        const auto now = std::chrono::steady_clock::now();
        bench.writeUntil(now + std::chrono::seconds(1)); // settle
        const uint32_t before = bench.counter(ClientParamTransmittedMessages);
        bench.writeUntil(std::chrono::steady_clock::now() + kMeasureFor);
        frames = bench.counter(ClientParamTransmittedMessages) - before;
    }
    report(state, frames, bench.busErrors(), bench.errorKinds());
}

void scheduled(benchmark::State& state, bool requests) {
    Bench bench;
    if (!bench.start(state, {}, "")) {
        return;
    }
    TLinScheduleEntry slot{};
    slot.Frame = {uint8_t(requests ? 0x22 : 0x10), 8, {}, {}}; // the node answers 0x22 only
    slot.Kind = requests ? LinSlotRequest : LinSlotPublish;
    uint32_t frames = 0;
    const auto counter = requests ? ClientParamReceivedMessages : ClientParamTransmittedMessages;
    for (auto _ : state) {
        LIN_SetScheduleEx(bench.master, kHw, &slot, 1);
        std::this_thread::sleep_for(std::chrono::seconds(1)); // settle
        const uint32_t before = bench.counter(counter);
        std::this_thread::sleep_for(kMeasureFor);
        frames = bench.counter(counter) - before;
        LIN_SetScheduleEx(bench.master, kHw, nullptr, 0);
    }
    report(state, frames, bench.busErrors(), bench.errorKinds());
}

void BM_SerialScheduledFrames(benchmark::State& state) {
    scheduled(state, false);
}
void BM_SerialRequestedFrames(benchmark::State& state) {
    scheduled(state, true);
}

// Header time on the node's wire, with state.range(0) ms of adapter latency.
void BM_SerialHeaderTime(benchmark::State& state) {
    Bench bench;
    const std::string latency = std::to_string(state.range(0));
    if (!bench.start(state, {"--latency-ms", latency, "--report-header-times"}, "")) {
        return;
    }
    for (auto _ : state) {
        bench.writeUntil(std::chrono::steady_clock::now() + std::chrono::seconds(3));
    }
    std::vector<long> times;
    std::istringstream lines(bench.node->output());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("header time ", 0) == 0) {
            times.push_back(std::atol(line.c_str() + 12));
        }
    }
    if (times.empty()) {
        const std::string said = bench.node->output().substr(0, 300);
        state.SkipWithError(("the node reported no headers: " + said).c_str());
        return;
    }
    std::sort(times.begin(), times.end());
    const double budgetUs = 34 * 1.4 * 1e6 / kBitRate;
    state.counters["headers"] = double(times.size());
    state.counters["p50_us"] = double(times[times.size() / 2]);
    state.counters["p99_us"] = double(times[times.size() * 99 / 100]);
    state.counters["budget_us"] = budgetUs;
    state.counters["over_budget"] =
        double(std::count_if(times.begin(), times.end(), [&](long t) { return t > budgetUs; }));
    state.SetLabel("load " + vorn::test::loadAverage());
}

// A schedule of published and requested frames while hogs keep both cores
// busy; no fault is injected, the latency allowance is the default.
void BM_SerialErrorsUnderCpuHogs(benchmark::State& state) {
    Bench bench;
    if (!bench.start(state, {}, "")) {
        return;
    }
    const char* env = std::getenv("VORN_HOG_SECONDS");
    const int seconds = env ? std::max(1, std::atoi(env)) : 60;
    TLinScheduleEntry slots[2] = {};
    slots[0].Frame = {0x10, 8, {}, {1, 2, 3, 4, 5, 6, 7, 8}};
    slots[1].Frame = {0x22, 8, {}, {}};
    slots[1].Kind = LinSlotRequest;
    const bool nodeRaised = ::setpriority(PRIO_PROCESS, id_t(bench.node->pid()), -10) == 0;
    uint32_t frames = 0;
    for (auto _ : state) {
        std::vector<pid_t> hogs;
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            hogs.push_back(vorn::test::StartCpuHog());
        }
        LIN_SetScheduleEx(bench.master, kHw, slots, 2);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        LIN_SetScheduleEx(bench.master, kHw, nullptr, 0);
        state.SetLabel("load " + vorn::test::loadAverage() + " with " +
                       std::to_string(hogs.size()) + " hogs, node at nice " +
                       (nodeRaised ? "-10, " : "0, ") + bench.errorKinds());
        for (pid_t hog : hogs) {
            ::kill(hog, SIGKILL);
            ::waitpid(hog, nullptr, 0);
        }
        frames = bench.counter(ClientParamTransmittedMessages);
    }
    state.counters["seconds"] = seconds;
    state.counters["frames"] = frames;
    state.counters["bus_errors"] = bench.busErrors();
}

BENCHMARK(BM_SerialWrittenFrames)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SerialScheduledFrames)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SerialRequestedFrames)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SerialHeaderTime)->Arg(0)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SerialErrorsUnderCpuHogs)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
