/*
 * Precomputes, for each 6-bit frame ID, which signals a frame carries, at what bit offset and with
 * which mask and encoding, then reads received bytes against that table. The constructor fills
 * m_layouts once from the description. layoutFor picks the slot for an ID, redirecting
 * event-triggered IDs through the first data byte. decode cuts raw values out of a little-endian
 * word. describe joins the frame name with formatValue's text for each signal, or hands diagnostic
 * frames to describeDiagnostic, which splits them into NAD, PCI, SID and data.
 */
#include "ldf/LdfDecoder.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace vorn::ldf {
namespace {

// Packs up to eight bytes into one word, with byte i in bits 8i..8i+7, to match the LSB-first bit
// offsets of frame signals. For bytes 34 12 the word is 0x1234. Bytes past the eighth are ignored.
uint64_t loadLittleEndian(const uint8_t* data, uint8_t length) {
    uint64_t word = 0;
    for (uint8_t i = 0; i < length && i < 8; ++i) {
        word |= uint64_t(data[i]) << (8 * i);
    }
    return word;
}

// Upper-case hex pairs separated by single spaces, e.g. "01 A2". The 4-char buffer holds a space,
// two digits and the terminator.
std::string hexBytes(const uint8_t* data, size_t count) {
    std::string text;
    char byte[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", unsigned(data[i]));
        text += byte;
    }
    return text;
}

// Ten significant digits, so a product such as 0.1 * 3 prints as "0.3" rather than with a long
// binary tail.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Only the PCI's high nibble, its type, is looked at. The low nibble (a length, or a length's high
// bits) is used by the caller.
const char* pciKind(uint8_t pci) {
    switch (pci >> 4) {
    case 0:
        return "single frame";
    case 1:
        return "first frame";
    case 2:
        return "consecutive frame";
    default:
        return "unknown PCI type";
    }
}

// NAD, PCI, then SID and data as the PCI says: a single frame's length counts the SID and its
// data, a first frame's SID follows the length's low byte, a consecutive frame has no SID.
std::string describeDiagnostic(const Frame& frame, const uint8_t* data, uint8_t length) {
    // Without two bytes there is no PCI to read, so only the byte count is reported.
    if (length < 2) {
        return frame.name + ": " + std::to_string(length) + " bytes, too short for NAD and PCI";
    }
    char head[96];
    const uint8_t pci = data[1];
    std::snprintf(head, sizeof head, "%s: NAD 0x%02X, PCI 0x%02X (%s", frame.name.c_str(),
                  unsigned(data[0]), unsigned(pci), pciKind(pci));
    std::string text = head;
    size_t sidAt = 0;
    size_t dataEnd = length;
    // Single frame: PCI 0x06 on 8 bytes gives SID data[2] and data bytes 3..7. dataEnd is clamped
    // to the bytes received, so a length nibble larger than the frame reads nothing past it. PCI
    // 0x00 gives dataEnd 2, so neither a SID nor data is shown.
    if (pci >> 4 == 0) {
        text += ", " + std::to_string(pci & 0x0F) + " bytes)";
        sidAt = 2;
        dataEnd = std::min<size_t>(length, 2 + (pci & 0x0F));
    } else if (pci >> 4 == 1) {
        // First frame: the 12-bit total comes from the low nibble and data[2]. PCI 0x10 with
        // data[2] = 0x20 gives 32. A 2-byte frame has no low byte and reports 0.
        const unsigned total = length > 2 ? ((pci & 0x0F) << 8) | data[2] : 0;
        text += ", " + std::to_string(total) + " bytes)";
        sidAt = 3;
    } else {
        text += ")";
    }
    if (sidAt != 0 && sidAt < dataEnd) {
        char sid[24];
        std::snprintf(sid, sizeof sid, ", SID 0x%02X", unsigned(data[sidAt]));
        text += sid;
    }
    // A consecutive frame (sidAt 0) has no SID, so its data starts straight after the PCI.
    const size_t dataAt = sidAt != 0 ? sidAt + 1 : 2;
    if (dataAt < dataEnd) {
        text += ", data " + hexBytes(data + dataAt, dataEnd - dataAt);
    }
    return text;
}

} // namespace

FrameDecoder::FrameDecoder(const Description& description) {
    // By name once, so a file of thousands of signals costs no quadratic search.
    std::unordered_map<std::string_view, const Signal*> signals;
    for (const Signal& s : description.signals) {
        // emplace keeps the first of any duplicate names. The string_view keys point into the
        // description's own strings, which outlive this constructor.
        signals.emplace(s.name, &s);
    }
    std::unordered_map<std::string_view, const Encoding*> encodings;
    for (const Encoding& e : description.encodings) {
        encodings.emplace(e.name, &e);
    }
    for (const Frame& frame : description.frames) {
        // IDs are masked to 6 bits, the LIN frame ID range, so every ID maps to one of the 64
        // slots.
        Layout& layout = m_layouts[frame.id & 63];
        if (layout.frame) {
            continue; // frames that share an ID: the first one defined
        }
        layout.frame = &frame;
        for (const FrameSignal& fs : frame.signals) {
            const auto found = signals.find(fs.signal);
            if (found == signals.end()) {
                continue; // a checked description has none
            }
            const Signal* signal = found->second;
            // representation maps a signal name to an encoding name. A signal with no entry, or
            // one naming an unknown encoding, gets a null encoding.
            const auto represented = description.representation.find(signal->name);
            const auto encoding = represented == description.representation.end()
                                      ? encodings.end()
                                      : encodings.find(represented->second);
            // The mask keeps the signal's low bits: size 10 gives 0x3FF. Size 64 uses all ones,
            // because shifting 1 left by 64 is undefined.
            layout.placements.push_back(
                {signal, encoding == encodings.end() ? nullptr : encoding->second, fs.offset,
                 signal->size >= 64 ? ~uint64_t{0} : (uint64_t{1} << signal->size) - 1});
        }
    }
    // Event-triggered frames are stored after the frames, in the same slots. A later one with the
    // same ID replaces an earlier one, and the slot may also hold an unconditional frame.
    for (const EventTriggeredFrame& e : description.eventTriggeredFrames) {
        m_layouts[e.id & 63].eventTriggered = &e;
    }
}

const FrameDecoder::Layout* FrameDecoder::layoutFor(uint8_t id, const uint8_t* data,
                                                    uint8_t length) const {
    const Layout& layout = m_layouts[id & 63];
    // An event-triggered ID with data ignores its own slot's frame. An empty answer falls through
    // to that frame instead.
    if (layout.eventTriggered && length > 0) {
        // The answer's first byte is the protected ID of the frame that answered.
        const Layout& answered = m_layouts[data[0] & 63];
        return answered.frame ? &answered : nullptr;
    }
    return layout.frame ? &layout : nullptr;
}

const Frame* FrameDecoder::frameFor(uint8_t id, const uint8_t* data, uint8_t length) const {
    const Layout* layout = layoutFor(id, data, length);
    return layout ? layout->frame : nullptr;
}

size_t FrameDecoder::decode(uint8_t id, const uint8_t* data, uint8_t length,
                            std::vector<SignalValue>* out) const {
    // out is cleared even for an unknown ID, so callers see zero values rather than stale ones.
    out->clear();
    const Layout* layout = layoutFor(id, data, length);
    if (!layout) {
        return 0;
    }
    const uint64_t word = loadLittleEndian(data, length);
    // Bits actually received: 8 per byte, capped at 64.
    const unsigned bits = 8u * std::min<uint8_t>(length, 8);
    for (const Placement& p : layout->placements) {
        SignalValue v;
        v.signal = p.signal;
        v.encoding = p.encoding;
        // A signal counts as present only if its last bit lies within the received bytes. With 2
        // bytes (16 bits), a signal at offset 8 of size 8 is present, but one at offset 12 of size
        // 8 is not.
        v.present = p.offset + p.signal->size <= bits;
        v.raw = v.present ? (word >> p.offset) & p.mask : 0;
        out->push_back(v);
    }
    return out->size();
}

std::string FrameDecoder::formatValue(const SignalValue& value, const uint8_t* data,
                                      unsigned offset) {
    if (!value.present) {
        return "(missing)";
    }
    // Byte arrays print size/8 bytes taken directly from data, starting at byte offset/8, rather
    // than from raw.
    if (value.signal->isArray) {
        return hexBytes(data + offset / 8, value.signal->size / 8);
    }
    if (value.encoding) {
        // Entries are tried in file order. A logical or physical entry returns only on a match,
        // but a BCD or ASCII entry returns as soon as it is reached, so entries after it are not
        // tried.
        for (const EncodingValue& e : value.encoding->values) {
            switch (e.kind) {
            case EncodingValue::Kind::Logical:
                // A logical entry matches only its min. An entry without a name prints the raw
                // number.
                if (value.raw == e.min) {
                    return e.text.empty() ? std::to_string(value.raw) : e.text;
                }
                break;
            case EncodingValue::Kind::Physical:
                if (value.raw >= e.min && value.raw <= e.max) {
                    // With raw 100, scale 0.5 and offset -40, the text is "10" followed by the
                    // unit.
                    const std::string n = number(double(value.raw) * e.scale + e.offset);
                    return e.text.empty() ? n : n + " " + e.text;
                }
                break;
            case EncodingValue::Kind::Bcd: {
                std::string digits;
                // Digits come from the most significant nibble down: size 8 with raw 0x42 gives
                // "42". A nibble above 9 prints as '9'.
                for (int shift = int(value.signal->size) - 4; shift >= 0; shift -= 4) {
                    digits += char('0' + std::min<uint64_t>((value.raw >> shift) & 0xF, 9));
                }
                return digits;
            }
            case EncodingValue::Kind::Ascii: {
                std::string chars;
                // Characters come from the lowest byte up. Bytes outside printable ASCII show as
                // '.'.
                for (unsigned shift = 0; shift + 8 <= value.signal->size; shift += 8) {
                    const char c = char((value.raw >> shift) & 0xFF);
                    chars += c >= 0x20 && c < 0x7F ? c : '.';
                }
                return "\"" + chars + "\"";
            }
            }
        }
    }
    // Reached when there is no encoding or no entry matches.
    return std::to_string(value.raw);
}

std::string FrameDecoder::describe(uint8_t id, const uint8_t* data, uint8_t length) const {
    const Layout* layout = layoutFor(id, data, length);
    if (!layout) {
        return {};
    }
    const Frame& frame = *layout->frame;
    // Diagnostic frames are split by transport-layer fields, not by their signals.
    if (frame.diagnostic) {
        return describeDiagnostic(frame, data, length);
    }
    std::string text;
    // This uses the requested ID's slot, not the answering frame's, so an event-triggered answer
    // reads "Event -> Frame: ...".
    if (const EventTriggeredFrame* e = m_layouts[id & 63].eventTriggered) {
        text = e->name + " -> ";
    }
    text += frame.name + ":";
    std::vector<SignalValue> values;
    // decode resolves the same layout again. Values come out in placements order, so values[i]
    // pairs with placements[i].offset.
    decode(id, data, length, &values);
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i ? ", " : " ") + values[i].signal->name + " = " +
                formatValue(values[i], data, layout->placements[i].offset);
    }
    return text;
}

} // namespace vorn::ldf
