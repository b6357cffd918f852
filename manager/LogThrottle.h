// Keeps a flood of similar log lines from flooding the log: lines of the same
// shape (the same text once digits are ignored, so "closing connection 7: ..."
// and "closing connection 8: ..." are alike) are written at most kLinesPerWindow
// times per window; the rest are counted and summed up in one line
// "<the last of them> ... repeated N times" when the window ends.
#pragma once

#include "manager/LogWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace vorn {

class LogThrottle {
public:
    static constexpr uint64_t kWindowUs = 10'000'000;
    static constexpr int kLinesPerWindow = 10;

    using Sink = std::function<void(LogLevel, const std::string&)>;

    explicit LogThrottle(Sink sink) : m_sink(std::move(sink)) {}

    void write(const std::string& line, uint64_t nowUs, LogLevel level = LogLevel::Info);
    // Writes the summaries of the windows that have ended; call it now and then.
    void flush(uint64_t nowUs);

private:
    struct Shape {
        uint64_t windowStartUs = 0;
        int written = 0;
        uint64_t suppressed = 0;
        std::string lastSuppressed;
        LogLevel level = LogLevel::Info;
    };

    void summarize(Shape& shape);

    Sink m_sink;
    std::unordered_map<std::string, Shape> m_shapes;
};

} // namespace vorn
