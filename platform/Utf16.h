#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 for the version block, whose texts are UTF-16 (little endian on disk).
// Used where Qt is not linked (the manager and the command-line client). Malformed input
// becomes U+FFFD; nothing throws.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
