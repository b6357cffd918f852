// Cost of LIN API calls against a running vorn-manager, beside a raw
// Unix-socket ping-pong of the same message sizes between two processes, in
// the same run: single queries and the monitor's unchanged poll with 16 and
// 64 clients.
#include "EchoProcess.h"
#include "ManagerFixture.h"
#include "MonitorPoll.h"

#include "linapi/Protocol.h"
#include "linapi/ReceiveRing.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vorn::bench;

// A GetStatus request and its answer, as they travel on the manager's socket.
constexpr size_t kRequestSize = vorn::wire::kHeaderSize + 2;
constexpr size_t kAnswerSize = vorn::wire::kHeaderSize + 4 + 5;

void BM_RawUnixSocketPingPong(benchmark::State& state) {
    EchoProcess echo(kRequestSize, kAnswerSize);
    if (!echo.ok()) {
        state.SkipWithError("no echo process");
        return;
    }
    for (auto _ : state) {
        if (!echo.roundTrip()) {
            state.SkipWithError("echo process failed");
            break;
        }
    }
}
BENCHMARK(BM_RawUnixSocketPingPong);

void BM_ApiGetStatus(benchmark::State& state) {
    TLinStatusRecord status{};
    for (auto _ : state) {
        if (LIN_GetStatus(1, &status) != LinErrOk) {
            state.SkipWithError("LIN_GetStatus failed");
            break;
        }
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_ApiGetStatus);

void BM_ApiGetHardwareParamName(benchmark::State& state) {
    char name[49];
    for (auto _ : state) {
        if (LIN_GetHardwareParam(1, HwParamName, name, sizeof name) != LinErrOk) {
            state.SkipWithError("LIN_GetHardwareParam failed");
            break;
        }
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_ApiGetHardwareParamName);

void BM_UnchangedMonitorPoll(benchmark::State& state) {
    if (useClients(static_cast<size_t>(state.range(0))) != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("could not register the clients");
        return;
    }
    int calls = 0;
    for (auto _ : state) {
        calls = unchangedPoll();
    }
    state.counters["calls"] = calls;
}
BENCHMARK(BM_UnchangedMonitorPoll)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// The manager appending a message and a reader taking it from a receive ring
// (both counted: an upper bound of the take); LIN_Read adds one uncontended lock.
void BM_RingTakeWaitingMessage(benchmark::State& state) {
    std::unique_ptr<void, decltype(&std::free)> memory(std::aligned_alloc(64, vorn::ring::kSize),
                                                       &std::free);
    std::memset(memory.get(), 0, vorn::ring::kSize);
    vorn::ring::initialize(memory.get());
    uint64_t writeIndex = 0;
    TLinRcvMsg message{};
    bool wake = false;
    for (auto _ : state) {
        vorn::ring::append(memory.get(), &writeIndex, message, &wake);
        if (vorn::ring::take(memory.get(), &message) != vorn::ring::Taken::Message) {
            state.SkipWithError("nothing taken");
            break;
        }
    }
}
BENCHMARK(BM_RingTakeWaitingMessage);

// LIN_Read of this process's client with nothing waiting: the ring, the
// manager's heartbeat, no system call while the wake-up is armed.
void BM_ApiReadEmptyQueue(benchmark::State& state) {
    TClientHandle client = 0;
    if (LIN_RegisterClient("reader", 0, &client) != LinErrOk) {
        state.SkipWithError("could not register");
        return;
    }
    TLinRcvMsg message{};
    for (auto _ : state) {
        if (LIN_Read(client, &message) != LinErrQueueEmpty) {
            state.SkipWithError("LIN_Read did not find an empty queue");
            break;
        }
    }
    LIN_UnregisterClient(client);
}
BENCHMARK(BM_ApiReadEmptyQueue);

} // namespace

int main(int argc, char** argv) {
    vorn::test::ManagerFixture lin(sixteenChannelConfig());
    if (!lin.startManager()) {
        std::fprintf(stderr, "vorn-manager did not start:\n%s\n", lin.managerLog().c_str());
        return 1;
    }
    useClients(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
