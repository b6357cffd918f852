// Parse time of a generated 2,000-frame description file (goal: 50 ms) against reading the
// same file, and the cost of decoding one received frame into its signals (goal: 1 us)
// against copying the frame's bytes.
#include "ldf/LdfDecoder.h"
#include "ldf/LdfParser.h"
#include "tests/ldf/LdfGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The generated file on disk, as a user's file would be.
class LdfOnDisk {
public:
    LdfOnDisk() {
        char name[] = "/tmp/vorn-bench-XXXXXX.ldf";
        const int fd = ::mkstemps(name, 4);
        m_path = name;
        const std::string text = vorn::ldf::generateLdf(2000);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
            std::perror("vorn bench: writing the generated file");
        }
        ::close(fd);
    }
    ~LdfOnDisk() { ::unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const LdfOnDisk& generated() {
    static const LdfOnDisk file;
    return file;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void BM_ReadFile2000Frames(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(readFile(generated().path()));
    }
}
BENCHMARK(BM_ReadFile2000Frames)->Unit(benchmark::kMillisecond);

void BM_ParseFile2000Frames(benchmark::State& state) {
    for (auto _ : state) {
        vorn::ldf::ParseError error;
        auto d = vorn::ldf::parseDescription(readFile(generated().path()), &error);
        if (!d) {
            state.SkipWithError(error.text().c_str());
            break;
        }
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_ParseFile2000Frames)->Unit(benchmark::kMillisecond);

const vorn::ldf::Description& description() {
    static const vorn::ldf::Description d = [] {
        vorn::ldf::ParseError error;
        return *vorn::ldf::parseDescription(vorn::ldf::generateLdf(2000), &error);
    }();
    return d;
}

void BM_CopyFrameFloor(benchmark::State& state) {
    uint8_t data[8] = {0x01, 0x64, 0x07, 1, 2, 3, 4, 0xFF};
    uint8_t copy[8];
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        std::memcpy(copy, data, sizeof copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyFrameFloor);

// A frame of four signals to their raw values and encodings, as --print-frames does before
// it formats them.
void BM_DecodeFrame(benchmark::State& state) {
    const vorn::ldf::FrameDecoder decoder(description());
    std::vector<vorn::ldf::SignalValue> values;
    values.reserve(8);
    uint8_t data[8] = {0x01, 0x64, 0x07, 1, 2, 3, 4, 0xFF};
    uint8_t id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        decoder.decode(id, data, 8, &values);
        benchmark::DoNotOptimize(values.data());
        id = uint8_t((id + 1) % 60);
    }
}
BENCHMARK(BM_DecodeFrame);

// The same frame as the text --print-frames prints: the decoding and the formatting.
void BM_DescribeFrame(benchmark::State& state) {
    const vorn::ldf::FrameDecoder decoder(description());
    uint8_t data[8] = {0x01, 0x64, 0x07, 1, 2, 3, 4, 0xFF};
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.describe(7, data, 8));
    }
}
BENCHMARK(BM_DescribeFrame);

} // namespace

BENCHMARK_MAIN();
