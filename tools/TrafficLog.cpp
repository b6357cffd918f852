#include "tools/TrafficLog.h"

#include "tools/StateReport.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace vorn {
namespace {

std::string timeAndInterface(const TLinRcvMsg& m) {
    char text[64];
    std::snprintf(text, sizeof text, "(%010" PRIu64 ".%06" PRIu64 ") lin%u ", m.TimeStamp / 1000000,
                  m.TimeStamp % 1000000, unsigned(m.HwHandle));
    return text;
}

std::string idAndData(uint8_t id, const uint8_t* data, int length) {
    char text[3 + 1 + 16 + 1];
    int at = std::snprintf(text, sizeof text, "%03X#", unsigned(id));
    for (int i = 0; i < length && i < 8; ++i) {
        at += std::snprintf(text + at, sizeof text - at, "%02X", unsigned(data[i]));
    }
    return text;
}

// The bus state as one word ("not-initialized", "active", ...).
std::string stateWord(uint8_t state) {
    std::string word = busStateText(state);
    for (char& c : word) {
        c = c == ' ' ? '-' : c;
    }
    return word;
}

template <typename T> bool hex(std::string_view text, T* value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "(S.U)" with exactly six digits of microseconds.
bool parseTime(std::string_view text, uint64_t* timeUs) {
    const size_t dot = text.find('.');
    if (text.size() < 4 || text.front() != '(' || text.back() != ')' || dot == text.npos ||
        text.size() - dot - 2 != 6) {
        return false;
    }
    uint64_t seconds = 0, micros = 0;
    const std::string_view s = text.substr(1, dot - 1), u = text.substr(dot + 1, 6);
    const auto a = std::from_chars(s.data(), s.data() + s.size(), seconds);
    const auto b = std::from_chars(u.data(), u.data() + u.size(), micros);
    if (a.ec != std::errc() || a.ptr != s.data() + s.size() || b.ec != std::errc() ||
        b.ptr != u.data() + u.size() || s.empty() || seconds > UINT64_MAX / 1000000 - 1) {
        return false;
    }
    *timeUs = seconds * 1000000 + micros;
    return true;
}

bool parseFrame(std::string_view text, TLinMsg* frame) {
    const size_t hash = text.find('#');
    if (hash != 3 || !hex(text.substr(0, 3), &frame->FrameId) || frame->FrameId > 63) {
        return false;
    }
    const std::string_view data = text.substr(4);
    if (data.size() % 2 != 0 || data.size() > 16) {
        return false;
    }
    frame->Length = static_cast<uint8_t>(data.size() / 2);
    for (size_t i = 0; i < frame->Length; ++i) {
        if (!hex(data.substr(2 * i, 2), &frame->Data[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

} // namespace

std::string formatLogLine(const TLinRcvMsg& m) {
    std::string line = timeAndInterface(m);
    switch (m.Type) {
    case LinMsgBusState:
        return line + "status " + stateWord(m.BusState);
    case LinMsgError:
        return line + "error " + busErrorName(m.ErrorCode) + " " +
               idAndData(m.FrameId, m.Data, m.Length) + " " + stateWord(m.BusState);
    default:
        return line + idAndData(m.FrameId, m.Data, m.Length);
    }
}

bool parseLog(const std::string& text, std::vector<LoggedFrame>* frames, std::string* error) {
    frames->clear();
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const auto w = words(line);
        if (w.empty() || w[0].front() == '#') {
            continue;
        }
        LoggedFrame entry;
        const bool status = w.size() >= 3 && (w[2] == "status" || w[2] == "error");
        if (w.size() < 3 || !parseTime(w[0], &entry.timeUs) ||
            (!status && (w.size() != 3 || !parseFrame(w[2], &entry.frame)))) {
            *error = "line " + std::to_string(number) +
                     ": expected \"(SECONDS.MICROS) IFACE ID#DATA\" with an ID of 000 to 03F "
                     "and up to 8 data bytes";
            return false;
        }
        if (!status) {
            entry.interface = std::string(w[1]);
            frames->push_back(entry);
        }
    }
    return true;
}

} // namespace vorn
