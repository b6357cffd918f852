// Reads a LIN description file (LDF 2.0 to 2.2A) whole: the grammar first, then the
// references between its parts (a frame's signals, a schedule's frames, a node's attributes),
// so a file that parses is one a master, a slave and a decoder can use as it stands.
#pragma once

#include "ldf/LdfModel.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorn::ldf {

struct ParseError {
    SourcePos pos;
    std::string message;
    // "LINE:COLUMN: message"
    std::string text() const;
};

std::optional<Description> parseDescription(std::string_view text, ParseError* error);

// The references between the parts of a parsed file; used by parseDescription. The first
// fault found, or nothing.
std::optional<ParseError> checkDescription(const Description& description);

} // namespace vorn::ldf
