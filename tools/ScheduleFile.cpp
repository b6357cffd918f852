/*
 * Parses a schedule written as text, one slot per line, into a list of PlannedSlot values, or
 * fails with an error of the form "line:column: reason". parseScheduleText walks the lines and
 * hands each one to splitFields, which cuts it into fields with their 1-based columns. A
 * LineReader made for that line then reads the five fields of a slot and writes any failure into
 * the caller's error string. Across lines, parseScheduleText keeps each frame ID to one checksum
 * model and caps the count at LIN_MAX_SCHEDULE_SLOTS. The first error ends parsing.
 */
#include "tools/ScheduleFile.h"

#include <charconv>
#include <map>

namespace vorn {
namespace {

// One field of a line with the column it starts at, which lets each error point at the exact spot.
struct Field {
    std::string_view text;
    size_t column; // 1-based
};

// Spaces and tabs separate fields, and a '#' ends the line even inside a field. For example, "
// 0x10 2 A1B2 10 enhanced # note" gives five fields at columns 3, 8, 10, 15 and 18, and "7#x"
// gives just "7".
std::vector<Field> splitFields(std::string_view line) {
    std::vector<Field> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') {
            ++i;
        }
        fields.push_back({line.substr(start, i - start), start + 1});
    }
    return fields;
}

// Decimal or 0x-prefixed hexadecimal, nothing else on the field.
template <typename T> bool readNumber(std::string_view text, T* value) {
    int base = 10;
    // The prefix counts only when something follows it, so "0x" alone is read as decimal and fails
    // on the x; an empty field fails the emptiness check.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

class LineReader {
public:
    LineReader(size_t lineNumber, std::string* error) : m_line(lineNumber), m_error(error) {}

    // Sets the error to "line:column: reason" and returns false, so callers can return its result
    // directly.
    bool fail(size_t column, const std::string& reason) {
        *m_error = std::to_string(m_line) + ":" + std::to_string(column) + ": " + reason;
        return false;
    }

    bool readSlot(const std::vector<Field>& f, size_t lineEnd, PlannedSlot* slot) {
        static const char* const kNames[] = {"frame ID", "length", "data or \"request\"",
                                             "delay in ms", "checksum model"};
        // The number of fields present indexes the name of the first missing one, and the column
        // points just past the line's end; the caller never passes an empty list, so the index is
        // 1 to 4.
        if (f.size() < 5) {
            return fail(lineEnd, std::string("missing ") + kNames[f.size()] +
                            " (a slot is: ID LENGTH DATA|request DELAY-MS classic|enhanced)");
        }
        if (f.size() > 5) {
            return fail(f[5].column, "unexpected \"" + std::string(f[5].text) +
                                         "\" after the checksum model");
        }
        TLinScheduleEntry& e = slot->entry;
        unsigned id = 0;
        if (!readNumber(f[0].text, &id) || id > 63) {
            return fail(f[0].column, "frame ID \"" + std::string(f[0].text) + "\" is not 0 to 63");
        }
        e.Frame.FrameId = static_cast<uint8_t>(id);
        unsigned length = 0;
        if (!readNumber(f[1].text, &length) || length > 8) {
            return fail(f[1].column, "length \"" + std::string(f[1].text) + "\" is not 0 to 8");
        }
        e.Frame.Length = static_cast<uint8_t>(length);
        // A request slot carries no data, so only here can the length be 0; published data goes
        // through readData.
        if (f[2].text == "request") {
            e.Kind = LinSlotRequest;
        } else if (!readData(f[2], length, &e.Frame)) {
            return false;
        }
        // DelayMs is read with its own type; 0 and any value above kMaxSlotDelayMs are refused.
        if (!readNumber(f[3].text, &e.DelayMs) || e.DelayMs == 0 || e.DelayMs > kMaxSlotDelayMs) {
            return fail(f[3].column, "delay \"" + std::string(f[3].text) + "\" is not 1 to " +
                                         std::to_string(kMaxSlotDelayMs) + " ms");
        }
        if (f[4].text == "classic") {
            slot->checksumModel = LinChecksumClassic;
        } else if (f[4].text == "enhanced") {
            slot->checksumModel = LinChecksumEnhanced;
        } else {
            return fail(f[4].column, "checksum model \"" + std::string(f[4].text) +
                                         "\" is neither classic nor enhanced");
        }
        return true;
    }

private:
    bool readData(const Field& field, unsigned length, TLinMsg* frame) {
        if (length == 0) {
            return fail(field.column, "a published frame needs a length of 1 to 8");
        }
        // Two hexadecimal digits per byte, so a length of 3 needs exactly six.
        if (field.text.size() != 2 * length) {
            return fail(field.column, "data \"" + std::string(field.text) + "\" is not " +
                                          std::to_string(length) + " bytes (" +
                                          std::to_string(2 * length) + " hexadecimal digits)");
        }
        for (unsigned i = 0; i < length; ++i) {
            const char* begin = field.text.data() + 2 * i;
            const auto [end, error] = std::from_chars(begin, begin + 2, frame->Data[i], 16);
            if (error != std::errc() || end != begin + 2) {
                // The column points at the pair that failed: the third pair of a field at column
                // 10 is reported at column 14.
                return fail(field.column + 2 * i, "data \"" + std::string(field.text) +
                                                      "\" is not hexadecimal");
            }
        }
        return true;
    }

    size_t m_line;
    std::string* m_error;
};

} // namespace

std::optional<std::vector<PlannedSlot>> parseScheduleText(std::string_view text,
                                                          std::string* error) {
    std::vector<PlannedSlot> slots;
    std::map<uint8_t, uint8_t> modelOf; // frame ID -> checksum model, which is per ID on a channel
    size_t lineNumber = 0;
    size_t lastLineNumber = 1;
    while (!text.empty()) {
        ++lineNumber;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line needs no newline, and a trailing newline ends the loop without counting an
        // extra empty line.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Recorded for every line, blank ones included, so the empty-schedule error names the last
        // line read.
        lastLineNumber = lineNumber;
        LineReader reader(lineNumber, error);
        if (const size_t nul = line.find('\0'); nul != std::string_view::npos) {
            return reader.fail(nul + 1, "a NUL byte: this is not a text file"), std::nullopt;
        }
        const std::vector<Field> fields = splitFields(line);
        if (fields.empty()) {
            continue;
        }
        PlannedSlot slot;
        // line.size() + 1 is the column just after the last character, where a missing field is
        // reported.
        if (!reader.readSlot(fields, line.size() + 1, &slot)) {
            return std::nullopt;
        }
        const uint8_t id = slot.entry.Frame.FrameId;
        // The first slot with an ID fixes that ID's model; a later slot with the same ID and the
        // other model is refused at its checksum field.
        if (const auto it = modelOf.find(id); it != modelOf.end() && it->second != slot.checksumModel) {
            reader.fail(fields[4].column,
                        "frame ID " + std::to_string(id) +
                            " has another checksum model in an earlier slot; a channel has one "
                            "model per ID");
            return std::nullopt;
        }
        modelOf[id] = slot.checksumModel;
        // Checked before appending, so the error falls on the first slot beyond the limit.
        if (slots.size() == LIN_MAX_SCHEDULE_SLOTS) {
            reader.fail(1, "more than " + std::to_string(LIN_MAX_SCHEDULE_SLOTS) +
                               " slots; a schedule holds at most that many");
            return std::nullopt;
        }
        slots.push_back(slot);
    }
    // A text with only blank or comment lines, or no text at all, is an error; with no text at
    // all, lastLineNumber stays 1.
    if (slots.empty()) {
        *error = std::to_string(lastLineNumber) + ":1: no slots: the schedule is empty";
        return std::nullopt;
    }
    return slots;
}

} // namespace vorn
