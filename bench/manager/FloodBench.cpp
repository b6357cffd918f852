// A well-behaved client's round-trip latency on the manager's socket while other
// connections flood it: each flooder sends requests without ever reading the
// answers (the manager pauses it once its answers pile up; it reconnects
// should it ever be dropped). Reports the p50 and p99
// of the well-behaved client's calls and how many lines per second the manager
// logs meanwhile.
#include "ManagerFixture.h"
#include "RawSocket.h"

#include "linapi/Protocol.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Set by main before any benchmark runs; the benchmark reads the manager's socket path and log
// through it.
vorn::test::ManagerFixture* g_lin = nullptr;

// One GetStatus request whose payload is the single u16 value 1, shared by the flooders and the
// measured client.
std::vector<uint8_t> getStatusRequest() {
    std::vector<uint8_t> payload;
    vorn::wire::PayloadWriter(payload).u16(1);
    return vorn::wire::encodeMessage(static_cast<uint16_t>(vorn::wire::Op::GetStatus), payload);
}

// Runs in a forked child and never returns: it sends 1024 requests at a time without reading
// answers, reconnects once a send fails, and retries every millisecond while connecting fails;
// only the parent's SIGKILL ends it.
[[noreturn]] void flood(const std::string& path) {
    std::vector<uint8_t> burst;
    const auto one = getStatusRequest();
    for (int i = 0; i < 1024; ++i) {
        burst.insert(burst.end(), one.begin(), one.end());
    }
    while (true) {
        vorn::test::RawSocket raw(path, 0);
        if (!raw.connected()) {
            ::usleep(1000);
            continue;
        }
        while (raw.send(burst)) {
        }
    }
}

size_t lineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Takes the values by copy because nth_element reorders them. With 200 values, 0.99 picks index
// 198 and 0.50 index 100; an empty set gives 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + ptrdiff_t(index), values.end());
    return values[index];
}

void BM_CallLatencyUnderFlood(benchmark::State& state) {
    const int flooders = int(state.range(0));
    std::vector<pid_t> pids;
    for (int i = 0; i < flooders; ++i) {
        const pid_t pid = ::fork();
        // The child never returns from flood, so only the parent records a pid.
        if (pid == 0) {
            flood(g_lin->socketPath());
        }
        pids.push_back(pid);
    }
    // Gives the flooders time to connect and pile up answers before timing starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    vorn::test::RawSocket client(g_lin->socketPath());
    const auto request = getStatusRequest();
    uint8_t answer[vorn::wire::kHeaderSize + 4 + 5];
    std::vector<double> micros;
    const size_t linesBefore = lineCount(g_lin->managerLog());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // Each iteration times one request and its answer; any failure ends the run instead of
        // recording a partial call.
        if (!client.connected() || !client.send(request) ||
            !client.receive(answer, sizeof answer)) {
            state.SkipWithError("the well-behaved client lost its connection");
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
                .count());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t linesAfter = lineCount(g_lin->managerLog());
    // Flooders are killed and reaped before the next argument's run, so each run sees only its own
    // flooders.
    for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    // Lines the manager logged during the timed loop per second, e.g. 600 lines over 3 s gives
    // 200.
    state.counters["log_lines_per_s"] = double(linesAfter - linesBefore) / seconds;
}
BENCHMARK(BM_CallLatencyUnderFlood)
    ->ArgName("flooders")
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    vorn::test::ManagerFixture lin;
    g_lin = &lin;
    if (!lin.startManager()) {
        std::fprintf(stderr, "vorn-manager did not start:\n%s\n", lin.managerLog().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
