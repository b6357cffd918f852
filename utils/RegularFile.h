// Reads a file named from outside (a command line, a configuration) that must be an ordinary
// file of bounded size. A FIFO, device or folder named by mistake, or a file too large to
// hold, is refused at once with the reason, never waited on or read without end.
#pragma once

#include <cstddef>
#include <string>

namespace vorn {

// True with the whole content in *content; false with *why ("not a regular file", "larger
// than N bytes", "cannot read: <system error>").
bool readRegularFile(const std::string& path, size_t maxBytes, std::string* content,
                     std::string* why);

} // namespace vorn
