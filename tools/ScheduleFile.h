// A master's schedule written as text, one slot a line:
//
//   # ID   LENGTH  DATA|request       DELAY-MS  CHECKSUM
//   0x10   8       0102030405060708   10        enhanced
//   0x21   4       request            10        classic
//
// Fields are separated by blanks; "#" starts a comment. DATA is LENGTH bytes in hexadecimal
// (two digits a byte, no separators); "request" sends the header only and LENGTH is the length
// expected from the slave (0: take what comes). The whole file is checked before it is used: a
// schedule that runs half-read would put frames on a bench that nobody asked for.
#pragma once

#include "linapi/VornApi.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct PlannedSlot {
    TLinScheduleEntry entry{};
    uint8_t checksumModel = LinChecksumEnhanced; // LinChecksum...
};

// The longest delay a slot may ask for, in milliseconds.
inline constexpr uint32_t kMaxSlotDelayMs = 60000;

// Parses a schedule's text. On an error returns nothing and sets *error to
// "LINE:COLUMN: reason" (1-based), the first problem found.
std::optional<std::vector<PlannedSlot>> parseScheduleText(std::string_view text,
                                                          std::string* error);

} // namespace vorn
