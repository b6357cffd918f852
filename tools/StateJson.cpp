/*
 * Renders a LinState as one indented JSON document for scripts. The top-level object holds the
 * manager version as a dotted string, the channels grouped by device number, and the clients.
 * Every piece of text goes through jsonString, so control characters are escaped, valid UTF-8 is
 * copied as it is, and any other byte becomes a visible escape. Each object is built as a string
 * with its indent prefixed, and arrayJson joins these strings with newlines and closes the array
 * one level out.
 */
#include "tools/StateJson.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace vorn {
namespace {

// The length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t utf8Length(std::string_view text, size_t i) {
    // The lead byte fixes the length and the smallest code point that length may carry. C0 and C1
    // are left out because they could only start overlong two-byte forms, and F5 and above would
    // start code points beyond U+10FFFF.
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
    // A sequence cut off by the end of the text is not valid.
    if (i + length > text.size()) {
        return 0;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. Example: E2 82 AC gives 0x02, then 0x82, then 0x20AC, which is at least 0x800, so the
    // length is 3.
    uint32_t code = lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms (below min), values above U+10FFFF and UTF-16 surrogates encoded directly (ED
    // A0 80 gives 0xD800) are all rejected.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= min && code <= 0x10FFFF && !surrogate ? length : 0;
}

// A byte that is not part of a UTF-8 character, as --state and the window show it: read as
// Latin-1 it would make the name pass for another ("Body Control\xFF" for "Body Controlÿ").
void appendByteEscape(std::string* out, unsigned char byte) {
    // The backslash is doubled so a JSON reader keeps it as a literal character. Byte 0xFF is
    // written as \\xFF, which decodes to the four characters \xFF.
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\\\x%02X", unsigned(byte));
    out->append(escape);
}

// The cast to unsigned prints a uint8_t handle as a number rather than as a character.
std::string handles(const auto& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        out += (i ? ", " : "") + std::to_string(unsigned(list[i]));
    }
    return out + "]";
}

// Each object on its own lines, continuation lines one level deeper than its opening brace.
std::string channelJson(const ChannelState& c, const std::string& indent) {
    const std::string more = indent + "  ";
    std::string out = indent + "{\"handle\": " + std::to_string(c.handle) +
                      ", \"name\": " + jsonString(c.name) + ", \"type\": " +
                      std::to_string(c.type) + ", \"device\": " + std::to_string(c.deviceNumber) +
                      ", \"channel\": " + std::to_string(c.channelNumber) +
                      ", \"idNumber\": " + std::to_string(c.idNumber) + ",\n" + more +
                      "\"mode\": " + jsonString(modeText(c.mode)) +
                      ", \"bitRate\": " + std::to_string(c.bitRate) + ", \"busState\": " +
                      (c.busState ? jsonString(busStateText(*c.busState)) : "null") +
                      ", \"targetTimeUs\": " + std::to_string(c.targetTimeUs) + ",\n" + more +
                      "\"errorCounters\": ";
    // Counters that could not be read give null. Otherwise an object is keyed by
    // busErrorName(kind) for kinds 1 through LIN_BUS_ERROR_KINDS, and kind k reads array slot k-1.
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
    return out + ",\n" + more + "\"clients\": " + handles(c.clients) + "}";
}

std::string clientJson(const ClientState& c, const std::string& indent) {
    const std::string more = indent + "  ";
    return indent + "{\"handle\": " + std::to_string(c.handle) +
           ", \"name\": " + jsonString(c.name) +
           ", \"windowHandle\": " + std::to_string(c.windowHandle) +
           ", \"connections\": " + handles(c.connections) + ",\n" + more +
           "\"receiveQueue\": " + std::to_string(c.receiveQueue) +
           ", \"transmitted\": " + std::to_string(c.transmitted) +
           ", \"received\": " + std::to_string(c.received) +
           ", \"statusFrames\": " + (c.statusFrames ? "true" : "false") + "}";
}

// A JSON array of items, one per line at `indent`, the closing bracket one level out.
std::string arrayJson(const std::vector<std::string>& items, const std::string& indent) {
    // An empty array stays on one line. Otherwise each item arrives already indented, and the
    // closing bracket gets the indent less two characters.
    if (items.empty()) {
        return "[]";
    }
    std::string out = "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        out += items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    }
    return out + indent.substr(0, indent.size() - 2) + "]";
}

// The channels grouped by device: devices are told apart by their device number.
std::string devicesJson(const LinState& state) {
    // The device numbers are kept in the order they first appear among the channels, so the
    // devices keep the channel order, and each number is listed once.
    std::vector<int32_t> numbers;
    for (const ChannelState& c : state.channels) {
        if (std::find(numbers.begin(), numbers.end(), c.deviceNumber) == numbers.end()) {
            numbers.push_back(c.deviceNumber);
        }
    }
    std::vector<std::string> devices;
    for (int32_t number : numbers) {
        const ChannelState* first = nullptr;
        std::vector<std::string> channels;
        for (const ChannelState& c : state.channels) {
            if (c.deviceNumber == number) {
                channels.push_back(channelJson(c, "        "));
                first = first ? first : &c;
            }
        }
        // first is never null here, because every number came from some channel. The device's
        // type, name and idNumber are taken from its first channel.
        devices.push_back("    {\"device\": " + std::to_string(number) +
                          ", \"type\": " + std::to_string(first->type) +
                          ", \"name\": " + jsonString(first->name) +
                          ", \"idNumber\": " + std::to_string(first->idNumber) +
                          ",\n      \"channels\": " + arrayJson(channels, "        ") + "}");
    }
    return arrayJson(devices, "    ");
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
            appendByteEscape(&out, byte);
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
    std::vector<std::string> clients;
    for (const ClientState& client : state.clients) {
        clients.push_back(clientJson(client, "    "));
    }
    return std::string("{\n  \"version\": ") + jsonString(version) +
           ",\n  \"devices\": " + devicesJson(state) +
           ",\n  \"clients\": " + arrayJson(clients, "    ") + "\n}\n";
}

} // namespace vorn
