/*
 * Reads a version block rooted at a node keyed VS_VERSION_INFO from an ELF section and answers
 * queries on it. Each node holds three little-endian 16-bit fields (length, value length, type) in
 * 6 bytes, then a NUL-ended UTF-16 key, then its value and its children, each at a 4-byte
 * boundary. ReadNode keeps every node inside its parent. QueryValue walks a backslash path from
 * the root, matching keys while ignoring ASCII case. FixedFileInfo, Translations and StringValue
 * are built on QueryValue.
 */
#include "platform/VersionInfo.h"

#include "platform/ElfSection.h"

#include <algorithm>
#include <cstdio>

namespace {

// A node's length is a 16-bit number, so a larger section is not a block of this kind.
constexpr std::size_t kMaxBlockSize = 0xFFFF;
constexpr std::size_t kHeaderSize = 6;

// Rounds up to a multiple of 4: 13 and 16 both give 16.
std::size_t AlignUp4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// Only ASCII a-z is folded; other characters must match exactly.
char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool KeysEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

// One node of the tree, located inside the block; every offset is checked against the block
// and against the node's own length.
struct TNode {
    std::size_t Begin = 0;
    std::size_t End = 0; // Begin + wLength
    std::u16string Key;
    std::size_t ValueBegin = 0;
    std::size_t ValueEnd = 0;
    // Type 1 means text; any other type is binary.
    bool IsText = false;
    // Equals End when the node has no room for children.
    std::size_t ChildrenBegin = 0;
};

// Little endian; the caller keeps at + 1 inside the vector.
std::uint16_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::optional<TNode> ReadNode(const std::vector<std::uint8_t>& bytes, std::size_t begin,
                              std::size_t limit) {
    // At least the 6 header bytes must fit before the limit.
    if (begin > limit || limit - begin < kHeaderSize)
        return std::nullopt;
    TNode node;
    node.Begin = begin;
    const std::size_t length = Read16(bytes, begin);
    const std::size_t valueLength = Read16(bytes, begin + 2);
    const std::uint16_t type = Read16(bytes, begin + 4);
    // The node must fit inside its parent (or the block) and hold at least its own header.
    if (length < kHeaderSize || length > limit - begin)
        return std::nullopt;
    node.End = begin + length;
    node.IsText = type == 1;

    std::size_t at = begin + kHeaderSize;
    // A key with no NUL before the node's end makes the node invalid.
    for (;; at += 2) {
        if (node.End - at < 2)
            return std::nullopt;
        const char16_t c = Read16(bytes, at);
        if (c == 0)
            break;
        node.Key += c;
    }
    at += 2;
    // Text lengths count UTF-16 units, binary lengths bytes; some writers count text in bytes
    // too, so the value is cut at the node's end rather than trusted.
    node.ValueBegin = std::min(AlignUp4(at), node.End);
    const std::size_t valueBytes = node.IsText ? valueLength * 2 : valueLength;
    node.ValueEnd = std::min(node.ValueBegin + valueBytes, node.End);
    node.ChildrenBegin = std::min(AlignUp4(node.ValueEnd), node.End);
    return node;
}

// Siblings sit at 4-aligned offsets; a malformed child ends the search with nullopt instead of
// being skipped. Each child is at least 6 bytes, so the loop always advances.
std::optional<TNode> FindChild(const std::vector<std::uint8_t>& bytes, const TNode& parent,
                               std::u16string_view key) {
    std::size_t at = parent.ChildrenBegin;
    while (at < parent.End) {
        const auto child = ReadNode(bytes, at, parent.End);
        if (!child)
            return std::nullopt;
        if (KeysEqual(child->Key, key))
            return child;
        at = AlignUp4(child->End);
    }
    return std::nullopt;
}

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(Read16(bytes, at)) |
           (static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16);
}

} // namespace

std::optional<TVersionInfo> TVersionInfo::FromFile(const std::string& fileName) {
    auto bytes = ReadElfSection(fileName, kVersionInfoSection, kMaxBlockSize + 4);
    if (!bytes)
        return std::nullopt;
    return FromBytes(std::move(*bytes));
}

// The root key is compared ignoring ASCII case.
std::optional<TVersionInfo> TVersionInfo::FromBytes(std::vector<std::uint8_t> bytes) {
    const auto root = ReadNode(bytes, 0, bytes.size());
    if (!root || !KeysEqual(root->Key, u"VS_VERSION_INFO"))
        return std::nullopt;
    // Whatever follows the root node (section alignment, padding) is not part of the block.
    bytes.resize(root->End);
    return TVersionInfo(std::move(bytes));
}

// Leading and repeated backslashes are skipped, so "\\" or an empty path gives the root's own
// value. "\\VarFileInfo\\Translation" goes from the root to VarFileInfo, then to Translation. The
// rest of the path keeps its '\\', which the next round strips.
std::optional<TVersionInfo::TValue> TVersionInfo::QueryValue(std::u16string_view path) const {
    auto node = ReadNode(m_bytes, 0, m_bytes.size());
    while (node && !path.empty()) {
        while (!path.empty() && path.front() == u'\\')
            path.remove_prefix(1);
        if (path.empty())
            break;
        const std::size_t end = path.find(u'\\');
        node = FindChild(m_bytes, *node, path.substr(0, end));
        path = end == std::u16string_view::npos ? std::u16string_view() : path.substr(end);
    }
    if (!node)
        return std::nullopt;
    TValue value;
    value.IsText = node->IsText;
    value.Bytes.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(node->ValueBegin),
                       m_bytes.begin() + static_cast<std::ptrdiff_t>(node->ValueEnd));
    return value;
}

std::optional<TFixedFileInfo> TVersionInfo::FixedFileInfo() const {
    const auto value = QueryValue(u"\\");
    // The root's value must hold a whole fixed-info record and begin with its signature.
    if (!value || value->Bytes.size() < TFixedFileInfo::kSize ||
        Read32(value->Bytes, 0) != TFixedFileInfo::kSignature)
        return std::nullopt;
    const auto& b = value->Bytes;
    TFixedFileInfo info;
    std::uint32_t* fields[] = {&info.StrucVersion,     &info.FileVersionMS,    &info.FileVersionLS,
                               &info.ProductVersionMS, &info.ProductVersionLS, &info.FileFlagsMask,
                               &info.FileFlags,        &info.FileOS,           &info.FileType,
                               &info.FileSubtype,      &info.FileDateMS,       &info.FileDateLS};
    // The twelve fields are read in order at offsets 4, 8, ..., 48.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = Read32(b, 4 + 4 * i);
    return info;
}

std::vector<std::uint32_t> TVersionInfo::Translations() const {
    std::vector<std::uint32_t> result;
    const auto value = QueryValue(u"\\VarFileInfo\\Translation");
    if (!value)
        return result;
    // Each full 4-byte entry is one translation; a trailing partial entry is ignored.
    for (std::size_t at = 0; at + 4 <= value->Bytes.size(); at += 4)
        result.push_back(Read32(value->Bytes, at));
    return result;
}

std::optional<std::u16string> TVersionInfo::StringValue(std::uint32_t translation,
                                                        std::u16string_view name) const {
    std::u16string path = u"\\StringFileInfo\\" + StringTableName(translation) + u"\\";
    path += name;
    const auto value = QueryValue(path);
    if (!value)
        return std::nullopt;
    std::u16string text;
    // The text ends at the first NUL or at the value's end; an odd last byte is ignored.
    for (std::size_t at = 0; at + 2 <= value->Bytes.size(); at += 2) {
        const char16_t c = Read16(value->Bytes, at);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

std::u16string StringTableName(std::uint32_t translation) {
    char name[9];
    // The low 16 bits come first, in upper-case hex: 0x04B00409 gives "040904B0".
    std::snprintf(name, sizeof name, "%04X%04X", translation & 0xFFFF, translation >> 16);
    return std::u16string(name, name + 8);
}
