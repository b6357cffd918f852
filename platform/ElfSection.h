#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the bytes of one named section of an ELF file (32 or 64 bit, either byte order).
// Any other file, a damaged one, or one without the section gives no value; nothing here
// throws for a file's content, and only regular files are opened (a FIFO never blocks us).
std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& fileName,
                                                        std::string_view sectionName,
                                                        std::size_t maxSize);

// The same on a file image already in memory (used by the fuzz target and by the above).
std::optional<std::vector<std::uint8_t>> FindElfSection(const std::vector<std::uint8_t>& image,
                                                        std::string_view sectionName,
                                                        std::size_t maxSize);
