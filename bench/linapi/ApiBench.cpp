// Cost of LIN API calls against a running vorn-manager, beside a raw
// Unix-socket ping-pong of the same message sizes between two processes, in
// the same run: single queries and the monitor's unchanged poll with 16 and
// 64 clients.
#include "ManagerFixture.h"

#include "linapi/Protocol.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A GetStatus request and its answer, as they travel on the manager's socket.
constexpr size_t kRequestSize = vorn::wire::kHeaderSize + 2;
constexpr size_t kAnswerSize = vorn::wire::kHeaderSize + 4 + 5;

bool transfer(int fd, uint8_t* data, size_t size, bool sending) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = sending ? ::send(fd, data + done, size - done, MSG_NOSIGNAL)
                                  : ::recv(fd, data + done, size - done, 0);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void BM_RawUnixSocketPingPong(benchmark::State& state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    const pid_t echo = ::fork();
    if (echo == 0) {
        ::close(fds[0]);
        uint8_t buffer[kAnswerSize] = {};
        while (transfer(fds[1], buffer, kRequestSize, false) &&
               transfer(fds[1], buffer, kAnswerSize, true)) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    uint8_t buffer[kAnswerSize] = {};
    for (auto _ : state) {
        if (!transfer(fds[0], buffer, kRequestSize, true) ||
            !transfer(fds[0], buffer, kAnswerSize, false)) {
            state.SkipWithError("echo process failed");
            break;
        }
    }
    ::close(fds[0]);
    ::waitpid(echo, nullptr, 0);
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

// The clients registered by this process, all on the sixteen channels.
std::vector<TClientHandle> g_clients;

void useClients(size_t count) {
    while (g_clients.size() > count) {
        LIN_UnregisterClient(g_clients.back());
        g_clients.pop_back();
    }
    while (g_clients.size() < count) {
        TClientHandle client = 0;
        const std::string name = "bench " + std::to_string(g_clients.size());
        if (LIN_RegisterClient(name.c_str(), 0, &client) != LinErrOk) {
            return;
        }
        LIN_ConnectClient(client, static_cast<THwHandle>(g_clients.size() % 16 + 1));
        g_clients.push_back(client);
    }
}

// What the monitor asks in an unchanged poll in the Msg.Rate view: the
// service check, the change test over every client and channel handle, then
// the values of each channel box and each client box. Returns the calls made.
int unchangedPoll() {
    int calls = 0;
    TLinVersion version{};
    LIN_GetVersion(&version);
    ++calls;
    uint8_t buffer[512];
    for (unsigned h = 1; h <= 255; ++h, ++calls) {
        LIN_GetClientParam(static_cast<TClientHandle>(h), ClientParamConnectedHardware, buffer,
                           sizeof buffer);
    }
    for (unsigned h = 1; h <= 255; ++h, ++calls) {
        LIN_GetHardwareParam(static_cast<THwHandle>(h), HwParamConnectedClients, buffer, 256);
    }
    for (THwHandle hw = 1; hw <= 16; ++hw, calls += 3) {
        TLinStatusRecord status{};
        TLinTargetTime time = 0;
        LIN_GetStatus(hw, &status);
        LIN_GetTargetTime(hw, &time);
        LIN_GetHardwareParam(hw, HwParamBitRate, buffer, 4);
    }
    for (TClientHandle client : g_clients) {
        TLinTargetTime time = 0;
        LIN_GetClientParam(client, ClientParamTransmittedMessages, buffer, 4);
        LIN_GetClientParam(client, ClientParamReceivedMessages, buffer, 4);
        LIN_GetClientParam(client, ClientParamStatusFrames, buffer, 4);
        LIN_GetTargetTime(1, &time);
        calls += 4;
    }
    benchmark::DoNotOptimize(buffer);
    return calls;
}

void BM_UnchangedMonitorPoll(benchmark::State& state) {
    useClients(static_cast<size_t>(state.range(0)));
    if (g_clients.size() != static_cast<size_t>(state.range(0))) {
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

} // namespace

int main(int argc, char** argv) {
    // Eight devices of two channels.
    std::string config;
    for (int device = 1; device <= 8; ++device) {
        config += "[device]\ntype = 1\ndevice-number = " + std::to_string(device) +
                  "\nchannels = 2\n\n";
    }
    vorn::test::ManagerFixture lin(config);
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
