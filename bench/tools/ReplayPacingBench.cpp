// How closely vorn-client --replay keeps a log's spacing: a log of frames of mixed lengths
// 12 to 40 ms apart is replayed onto a freshly initialized simulated channel while a second
// client records it; the inter-frame error is the difference between each gap of the recording
// and the same gap of the log (frame ends, as both are stamped). Reports its p50, p99 and
// maximum in microseconds, and the load average, which the figures depend on.
// Run: build/bin/vorn_replay_pacing_bench
#include "ManagerFixture.h"
#include "ProcessFigures.h"

#include "tools/TrafficLog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace {

constexpr THwHandle kHw = 3;
constexpr int kFrames = 400;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint64_t> frameEnds(const std::string& text) {
    std::vector<vorn::LogEntry> entries;
    std::string why;
    std::vector<uint64_t> ends;
    if (vorn::parseLog(text, &entries, &why)) {
        for (const auto& e : entries) {
            if (e.message.Type == LinMsgStandard) {
                ends.push_back(e.timeUs);
            }
        }
    }
    return ends;
}

std::string makeLog(std::vector<uint64_t>* ends) {
    std::mt19937 random(33);
    std::uniform_int_distribution<int> gapMs(12, 40), length(1, 8);
    std::string text;
    uint64_t at = 1'765'651'200'000'000;
    for (int i = 0; i < kFrames; ++i) {
        TLinRcvMsg m{};
        m.HwHandle = 1;
        m.FrameId = uint8_t(i % 60);
        m.Length = uint8_t(length(random));
        m.Data[0] = uint8_t(i);
        text += vorn::formatLogLine(m, at) + "\n";
        ends->push_back(at);
        at += uint64_t(gapMs(random)) * 1000 + uint64_t(random() % 1000);
    }
    return text;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

void BM_ReplayInterFrameError(benchmark::State& state) {
    vorn::test::ManagerFixture lin;
    if (!lin.startManager()) {
        state.SkipWithError("vorn-manager did not start");
        return;
    }
    std::vector<uint64_t> logged;
    const std::string in = lin.directory() + "/in.log", out = lin.directory() + "/out.log";
    std::ofstream(in) << makeLog(&logged);
    std::vector<double> errors;
    for (auto _ : state) {
        const pid_t recorder = lin.startClient({"--connect", std::to_string(kHw), "--record", out});
        std::this_thread::sleep_for(std::chrono::seconds(1)); // registered and connected
        const pid_t player = lin.startClient({"--connect", std::to_string(kHw), "--master",
                                              "--replay", in, "--replay-map",
                                              "lin1=" + std::to_string(kHw)});
        if (lin.waitForClientExit(player, std::chrono::seconds(60)) != 0) {
            state.SkipWithError(("replay failed: " + lin.clientLog(player)).c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last frames arrive
        lin.stopClient(recorder);
        const std::vector<uint64_t> replayed = frameEnds(readFile(out));
        if (replayed.size() != logged.size()) {
            state.SkipWithError("the recording does not hold every frame");
            return;
        }
        for (size_t i = 1; i < logged.size(); ++i) {
            const double gap = double(logged[i] - logged[i - 1]);
            const double again = double(replayed[i]) - double(replayed[i - 1]);
            errors.push_back(std::abs(again - gap));
        }
    }
    state.counters["p50_us"] = percentile(errors, 0.50);
    state.counters["p99_us"] = percentile(errors, 0.99);
    state.counters["max_us"] = percentile(errors, 1.0);
    state.SetLabel("load " + vorn::test::loadAverage());
    lin.stopManager();
}
BENCHMARK(BM_ReplayInterFrameError)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
