#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a build stamps into a program or library: the four numbers, the file's kind and flags,
// the strings of every translation's table and the translation list.
struct TVersionStamp {
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Revision = 0;
    std::uint16_t Build = 0;
    std::uint32_t FileFlags = 0; // 1: a debug build
    std::uint32_t FileType = 1;  // 1 program, 2 library
    // Each: language identifier in the low 16 bits, code page in the high 16 bits.
    std::vector<std::uint32_t> Translations;
    // Name and UTF-8 text of each string, in the order written; every table gets the same.
    std::vector<std::pair<std::string, std::string>> Strings;
};

// The block in the VS_VERSIONINFO layout, ready to be placed in the version section.
std::vector<std::uint8_t> BuildVersionInfo(const TVersionStamp& stamp);

// A C source that places the block in the version section of the program that compiles it.
std::string VersionInfoSource(const std::vector<std::uint8_t>& block);
