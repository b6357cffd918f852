#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The version-information block of a program or library: the VS_VERSIONINFO layout (a tree
// of nodes, each with a UTF-16 key, a binary or text value and children) holding the fixed
// file information, a string table per translation and the list of translations. Our
// builds carry it in an ELF section; any file can be asked, and one without the section, or
// with a damaged block, simply has none.

// The ELF section that holds the block.
inline constexpr std::string_view kVersionInfoSection = "vorn_version_info";

// Bounds of the fixed file information; the numbers are as the platform defines them.
struct TFixedFileInfo {
    static constexpr std::uint32_t kSignature = 0xFEEF04BD;
    static constexpr std::size_t kSize = 13 * 4;

    std::uint32_t StrucVersion = 0x00010000;
    std::uint32_t FileVersionMS = 0;
    std::uint32_t FileVersionLS = 0;
    std::uint32_t ProductVersionMS = 0;
    std::uint32_t ProductVersionLS = 0;
    std::uint32_t FileFlagsMask = 0x3F;
    std::uint32_t FileFlags = 0;
    std::uint32_t FileOS = 0;
    std::uint32_t FileType = 0;
    std::uint32_t FileSubtype = 0;
    std::uint32_t FileDateMS = 0;
    std::uint32_t FileDateLS = 0;
};

class TVersionInfo {
public:
    // The value found under a path: its bytes and the node's type (0 binary, 1 text).
    struct TValue {
        std::vector<std::uint8_t> Bytes;
        bool IsText = false;
    };

    // A block read from a file's version section; none when the file has no usable one.
    static std::optional<TVersionInfo> FromFile(const std::string& fileName);
    // A block from its bytes; none when the root node is not a version block.
    static std::optional<TVersionInfo> FromBytes(std::vector<std::uint8_t> bytes);

    std::size_t Size() const { return m_bytes.size(); }

    // Looks a value up by path, as the platform's query does: "\" is the fixed file
    // information, "\VarFileInfo\Translation" the translation list,
    // "\StringFileInfo\040904B0\LegalCopyright" one string. Keys compare case-insensitively.
    std::optional<TValue> QueryValue(std::u16string_view path) const;

    std::optional<TFixedFileInfo> FixedFileInfo() const;
    // Each entry: language identifier in the low 16 bits, code page in the high 16 bits.
    std::vector<std::uint32_t> Translations() const;
    // A string of the table of one translation, without its terminating NUL.
    std::optional<std::u16string> StringValue(std::uint32_t translation,
                                              std::u16string_view name) const;

private:
    explicit TVersionInfo(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::vector<std::uint8_t> m_bytes;
};

// The name of a translation's string table: language and code page as four hex digits each.
std::u16string StringTableName(std::uint32_t translation);
