#include "tools/StateJson.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace vorn {
namespace {

// The length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    uint32_t code = lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= min && code <= 0x10FFFF && !surrogate ? length : 0;
}

void appendLatin1(std::string* out, unsigned char byte) {
    out->push_back(static_cast<char>(0xC0 | (byte >> 6)));
    out->push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

std::string handles(const auto& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        out += (i ? ", " : "") + std::to_string(unsigned(list[i]));
    }
    return out + "]";
}

std::string channelJson(const ChannelState& c) {
    std::string out = "    {\"handle\": " + std::to_string(c.handle) +
                      ", \"name\": " + jsonString(c.name) + ", \"type\": " +
                      std::to_string(c.type) + ", \"device\": " + std::to_string(c.deviceNumber) +
                      ", \"channel\": " + std::to_string(c.channelNumber) +
                      ", \"idNumber\": " + std::to_string(c.idNumber) + ",\n     \"mode\": " +
                      jsonString(modeText(c.mode)) + ", \"bitRate\": " + std::to_string(c.bitRate) +
                      ", \"busState\": " +
                      (c.busState ? jsonString(busStateText(*c.busState)) : "null") +
                      ", \"targetTimeUs\": " + std::to_string(c.targetTimeUs) +
                      ",\n     \"errorCounters\": ";
    if (c.errorCounters) {
        out += "{";
        for (int kind = 1; kind <= LIN_BUS_ERROR_KINDS; ++kind) {
            out += (kind > 1 ? ", " : "") + jsonString(busErrorName(kind)) + ": " +
                   std::to_string((*c.errorCounters)[kind - 1]);
        }
        out += "}";
    } else {
        out += "null";
    }
    return out + ", \"clients\": " + handles(c.clients) + "}";
}

std::string clientJson(const ClientState& c) {
    return "    {\"handle\": " + std::to_string(c.handle) + ", \"name\": " + jsonString(c.name) +
           ", \"windowHandle\": " + std::to_string(c.windowHandle) +
           ", \"connections\": " + handles(c.connections) + ",\n     \"receiveQueue\": " +
           std::to_string(c.receiveQueue) + ", \"transmitted\": " + std::to_string(c.transmitted) +
           ", \"received\": " + std::to_string(c.received) +
           ", \"statusFrames\": " + (c.statusFrames ? "true" : "false") + "}";
}

// The channels of one device: devices are told apart by their device number.
std::string devicesJson(const LinState& state) {
    std::vector<int32_t> numbers;
    for (const ChannelState& c : state.channels) {
        if (std::find(numbers.begin(), numbers.end(), c.deviceNumber) == numbers.end()) {
            numbers.push_back(c.deviceNumber);
        }
    }
    std::string out = "[";
    for (size_t d = 0; d < numbers.size(); ++d) {
        const ChannelState* first = nullptr;
        std::string channels;
        for (const ChannelState& c : state.channels) {
            if (c.deviceNumber == numbers[d]) {
                channels += std::string(first ? ",\n" : "") + "  " + channelJson(c);
                first = first ? first : &c;
            }
        }
        out += std::string(d ? ",\n" : "\n") + "  {\"device\": " + std::to_string(numbers[d]) +
               ", \"type\": " + std::to_string(first->type) + ", \"name\": " +
               jsonString(first->name) + ", \"idNumber\": " + std::to_string(first->idNumber) +
               ",\n   \"channels\": [\n" + channels + "\n  ]}";
    }
    return out + (numbers.empty() ? "]" : "\n]");
}

} // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(byte));
            out += escape;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if (const size_t length = utf8Length(text, i)) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            appendLatin1(&out, byte);
        }
        ++i;
    }
    return out + "\"";
}

std::string formatStateJson(const LinState& state) {
    char version[64];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", unsigned(state.version.Major),
                  unsigned(state.version.Minor), unsigned(state.version.Revision),
                  unsigned(state.version.Build));
    std::string clients = "[";
    for (size_t i = 0; i < state.clients.size(); ++i) {
        clients += (i ? ",\n" : "\n") + clientJson(state.clients[i]);
    }
    clients += state.clients.empty() ? "]" : "\n  ]";
    std::string devices = devicesJson(state);
    // Indent the device list one level into the document.
    std::string indented;
    for (char ch : devices) {
        indented += ch;
        if (ch == '\n') {
            indented += "  ";
        }
    }
    return std::string("{\n  \"version\": ") + jsonString(version) + ",\n  \"devices\": " +
           indented + ",\n  \"clients\": " + clients + "\n}\n";
}

} // namespace vorn
