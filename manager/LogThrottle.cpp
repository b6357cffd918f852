/*
 * Lines are grouped by shape, and each shape keeps its own window. write passes lines to m_sink
 * until that window's quota is used up, then only counts the rest. The count becomes one summary
 * line when write opens the shape's next window or when flush drops a shape whose window has
 * ended.
 */
#include "manager/LogThrottle.h"

#include <cctype>

namespace vorn {
namespace {

// Each run of digits becomes a single '#', so "port 8080 err 5" gives "port # err #".
std::string shapeOf(const std::string& line) {
    std::string shape;
    shape.reserve(line.size());
    for (char c : line) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (shape.empty() || shape.back() != '#') {
                shape += '#';
            }
        } else {
            shape += c;
        }
    }
    return shape;
}

} // namespace

void LogThrottle::summarize(Shape& shape) {
    if (shape.suppressed > 0) {
        // The summary carries the last held-back line and that line's level.
        m_sink(shape.level, shape.lastSuppressed + " \xE2\x80\xA6 repeated " + std::to_string(shape.suppressed) +
               " times");
    }
    shape.suppressed = 0;
}

void LogThrottle::write(const std::string& line, uint64_t nowUs, LogLevel level) {
    const auto [it, added] = m_shapes.try_emplace(shapeOf(line));
    Shape& shape = it->second;
    if (added || nowUs - shape.windowStartUs >= kWindowUs) {
        summarize(shape);
        shape.windowStartUs = nowUs;
        shape.written = 0;
    }
    if (shape.written < kLinesPerWindow) {
        ++shape.written;
        m_sink(level, line);
        return;
    }
    ++shape.suppressed;
    shape.lastSuppressed = line;
    shape.level = level;
}

void LogThrottle::flush(uint64_t nowUs) {
    for (auto it = m_shapes.begin(); it != m_shapes.end();) {
        if (nowUs - it->second.windowStartUs >= kWindowUs) {
            summarize(it->second);
            it = m_shapes.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vorn
