/*
 * Walks the text one UTF-8 sequence at a time and rebuilds it, copying printable characters
 * unchanged and writing escapes for the rest. decodeUtf8 decides where each sequence ends, and a
 * byte it rejects is escaped alone so decoding resumes at the next byte.
 */
#include "linapi/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace vorn {
namespace {

// Length of the UTF-8 sequence at text[i] and its code point; 0 when invalid.
size_t decodeUtf8(std::string_view text, size_t i, char32_t* codePoint) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms and surrogates: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, at least 0x80,
    // so it stands, while E0 80 80 yields 0, below 0x800, and is rejected.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *codePoint = value;
    return length;
}

// Characters that change how the text around them is shown without showing
// themselves: C1 controls, bidirectional controls, zero-width characters and
// the line and paragraph separators.
bool isInvisibleControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

void appendHex(std::string* out, const char* format, unsigned value) {
    char escape[12];
    std::snprintf(escape, sizeof escape, format, value);
    out->append(escape);
}

} // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        const size_t length = decodeUtf8(text, i, &c);
        // An invalid byte 0xFF followed by 'a' becomes \xFF and then a, one byte at a time.
        if (length == 0) {
            appendHex(&out, "\\x%02X", static_cast<uint8_t>(text[i]));
            ++i;
            continue;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            appendHex(&out, "\\x%02X", static_cast<unsigned>(c));
        } else if (isInvisibleControl(c)) {
            appendHex(&out, "\\u%04X", static_cast<unsigned>(c));
        } else {
            // Printable sequences keep their original bytes, whatever their length.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

} // namespace vorn
