// The monitor's unchanged poll over a socket that carries no descriptors (a
// forwarded one), through a relay that adds a network's delay in each
// direction: the round trips a poll costs and how long it takes, beside one
// command's round trip on the same path. Without the snapshot copy every
// call of the poll ("calls") was one such round trip.
//
//   vorn_remote_poll_bench [--delay-ms N] [benchmark options]   (default 5 ms)
#include "ManagerFixture.h"
#include "MonitorPoll.h"
#include "SocketRelay.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace vorn::bench;

vorn::test::SocketRelay* g_relay = nullptr;

void BM_RemoteCommandRoundTrip(benchmark::State& state) {
    TClientHandle client = 0;
    if (LIN_RegisterClient("round trip", 0, &client) != LinErrOk) {
        state.SkipWithError("could not register");
        return;
    }
    for (auto _ : state) {
        if (LIN_SetClientParam(client, ClientParamStatusFrames, 0) != LinErrOk) {
            state.SkipWithError("LIN_SetClientParam failed");
            break;
        }
    }
    LIN_RemoveClient(client);
}
BENCHMARK(BM_RemoteCommandRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoteUnchangedMonitorPoll(benchmark::State& state) {
    if (useClients(static_cast<size_t>(state.range(0))) != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("could not register the clients");
        return;
    }
    unchangedPoll(); // the commands above made the copy out of date
    int calls = 0;
    const uint64_t before = g_relay->requests();
    for (auto _ : state) {
        calls = unchangedPoll();
    }
    state.counters["calls"] = calls;
    state.counters["round_trips"] = benchmark::Counter(
        double(g_relay->requests() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RemoteUnchangedMonitorPoll)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    int delayMs = 5;
    if (argc > 2 && std::strcmp(argv[1], "--delay-ms") == 0) {
        delayMs = std::atoi(argv[2]);
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    vorn::test::ManagerFixture lin(sixteenChannelConfig());
    auto relay = std::make_unique<vorn::test::SocketRelay>(
        lin.directory() + "/forwarded.sock", lin.socketPath(), std::chrono::milliseconds(delayMs));
    if (!relay->ok()) {
        std::fprintf(stderr, "could not set up the relay\n");
        return 1;
    }
    // The library reaches the manager only through the relay.
    setenv("VORN_MANAGER_SOCKET", relay->path().c_str(), 1);
    if (!lin.startManager()) {
        std::fprintf(stderr, "vorn-manager did not start:\n%s\n", lin.managerLog().c_str());
        return 1;
    }
    g_relay = relay.get();
    std::printf("added delay: %d ms per direction\n", delayMs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    useClients(0);
    return 0;
}
