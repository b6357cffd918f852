// Names that clients and config files choose, made safe to print to a terminal
// or a log: control characters, bidirectional and invisible format characters
// and bytes that are not UTF-8 are shown as escapes, so a name can neither move
// the cursor, forge a line, reorder the text around it nor hide its end.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Printable UTF-8 passes unchanged; \n \r \t, \" and \\ are escaped like in C,
// other control bytes and invalid bytes as \xHH, C1 controls and bidirectional
// or zero-width characters as \uHHHH.
std::string printableText(std::string_view text);

} // namespace vorn
