#pragma once

#include <string>
#include <string_view>

// The running program's own file, as the version readers need it.
std::string OwnFileName();

// The "LegalCopyright" text of a file's version block (first translation), without its
// terminating NUL; empty on any failure.
std::u16string FileCopyright(const std::string& fileName);

// What every program prints for --version, read from its own stamped version block:
//   vorn-manager 3.0.0.123
//   Copyright © 2026 Kestwerk GmbH
// A program without the block prints "?" as its version and the bare "Copyright".
std::string ProgramVersionText(std::string_view programName);
