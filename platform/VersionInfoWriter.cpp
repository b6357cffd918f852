/*
 * Turns a TVersionStamp into the bytes of a version block and into C source that embeds them.
 * BuildVersionInfo builds a tree of TOutNode values and Write serialises it depth first into one
 * little-endian buffer. The root holds the fixed file information and has two children: a
 * StringFileInfo container with one string table per translation, and a VarFileInfo container with
 * the translation list. Write aligns each node to 4 bytes and fills in its length once its
 * children are written. VersionInfoSource then prints that buffer as a byte array placed in
 * kVersionInfoSection.
 */
#include "platform/VersionInfoWriter.h"

#include "platform/Utf16.h"
#include "platform/VersionInfo.h"

#include <cstdio>
#include <stdexcept>

namespace {

// A node to be written: key, value (text values count UTF-16 units, binary ones bytes) and
// children, each child starting on a 4-byte boundary.
struct TOutNode {
    std::u16string Key;
    std::vector<std::uint8_t> Value;
    // This is the header's value length, kept apart from Value, which always holds bytes. For text
    // nodes it counts UTF-16 units including the NUL; for binary nodes it counts bytes.
    std::uint16_t ValueLength = 0;
    bool IsText = false;
    std::vector<TOutNode> Children;
};

// Stores the low 16 bits, low byte first; any higher bits are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PadTo4(std::vector<std::uint8_t>& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// Header is length, value length and type, then the NUL-terminated UTF-16 key, padding, the value
// and the children. Example: "Translation" with one translation gives 6 header bytes plus 24 key
// bytes = 30, padded to 32, plus 4 value bytes = 36. The length covers only the node and its
// children, not padding that the next node's PadTo4 adds.
void Write(std::vector<std::uint8_t>& out, const TOutNode& node) {
    // Padding comes before begin is taken, so the recorded length starts at the node's aligned
    // start.
    PadTo4(out);
    const std::size_t begin = out.size();
    // The length is known only once the children are written, so a zero is reserved here and
    // patched at the end.
    Put16(out, 0); // length, set below
    Put16(out, node.ValueLength);
    Put16(out, node.IsText ? 1 : 0);
    for (const char16_t c : node.Key)
        Put16(out, c);
    Put16(out, 0);
    PadTo4(out);
    out.insert(out.end(), node.Value.begin(), node.Value.end());
    for (const TOutNode& child : node.Children)
        Write(out, child);
    const std::size_t length = out.size() - begin;
    // The header field is 16 bits, so a node over 65535 bytes throws; the stamping tool turns this
    // into its error message.
    if (length > 0xFFFF)
        throw std::length_error("version information too large");
    out[begin] = static_cast<std::uint8_t>(length & 0xFF);
    out[begin + 1] = static_cast<std::uint8_t>(length >> 8);
}

TOutNode TextNode(const std::string& key, const std::string& text) {
    TOutNode node;
    node.Key = Utf8ToUtf16(key);
    node.IsText = true;
    const std::u16string value = Utf8ToUtf16(text);
    for (const char16_t c : value)
        Put16(node.Value, c);
    Put16(node.Value, 0);
    // For example, "1.0" gives 3 units plus the NUL, so ValueLength is 4 while Value holds 8
    // bytes.
    node.ValueLength = static_cast<std::uint16_t>(value.size() + 1);
    return node;
}

// Containers carry no value (ValueLength 0) and are marked as text type; only their children hold
// data.
TOutNode ContainerNode(const std::u16string& key) {
    TOutNode node;
    node.Key = key;
    node.IsText = true;
    return node;
}

TOutNode FixedInfoRoot(const TVersionStamp& stamp) {
    TFixedFileInfo info;
    info.FileVersionMS = (std::uint32_t{stamp.Major} << 16) | stamp.Minor;
    info.FileVersionLS = (std::uint32_t{stamp.Revision} << 16) | stamp.Build;
    info.ProductVersionMS = info.FileVersionMS;
    info.ProductVersionLS = info.FileVersionLS;
    info.FileFlags = stamp.FileFlags;
    info.FileType = stamp.FileType;
    TOutNode root;
    root.Key = u"VS_VERSION_INFO";
    // The order follows the TFixedFileInfo fields, signature first. Thirteen words make 52 bytes,
    // which matches TFixedFileInfo::kSize.
    for (const std::uint32_t field :
         {TFixedFileInfo::kSignature, info.StrucVersion, info.FileVersionMS, info.FileVersionLS,
          info.ProductVersionMS, info.ProductVersionLS, info.FileFlagsMask, info.FileFlags,
          info.FileOS, info.FileType, info.FileSubtype, info.FileDateMS, info.FileDateLS})
        Put32(root.Value, field);
    root.ValueLength = static_cast<std::uint16_t>(root.Value.size());
    return root;
}

} // namespace

std::vector<std::uint8_t> BuildVersionInfo(const TVersionStamp& stamp) {
    TOutNode root = FixedInfoRoot(stamp);

    TOutNode stringFileInfo = ContainerNode(u"StringFileInfo");
    // Every table gets all of stamp.Strings in their given order, so the tables differ only in
    // their keys.
    for (const std::uint32_t translation : stamp.Translations) {
        TOutNode table = ContainerNode(StringTableName(translation));
        for (const auto& [name, text] : stamp.Strings)
            table.Children.push_back(TextNode(name, text));
        stringFileInfo.Children.push_back(std::move(table));
    }
    root.Children.push_back(std::move(stringFileInfo));

    TOutNode list;
    list.Key = u"Translation";
    for (const std::uint32_t translation : stamp.Translations)
        Put32(list.Value, translation);
    list.ValueLength = static_cast<std::uint16_t>(list.Value.size());
    TOutNode varFileInfo = ContainerNode(u"VarFileInfo");
    varFileInfo.Children.push_back(std::move(list));
    root.Children.push_back(std::move(varFileInfo));

    std::vector<std::uint8_t> out;
    Write(out, root);
    return out;
}

std::string VersionInfoSource(const std::vector<std::uint8_t>& block) {
    std::string source =
        "/* Generated at build time: this file's version information. */\n"
        "__attribute__((section(\"" +
        std::string(kVersionInfoSection) +
        "\"), used, aligned(4)))\n"
        "static const unsigned char vorn_version_block[] = {";
    // "\n  255," is 7 characters plus the NUL, so 8 bytes fits the widest entry.
    char byte[8];
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Bytes are printed in decimal, with a line break and two-space indent before every 16th
        // byte.
        std::snprintf(byte, sizeof byte, "%s%u,", i % 16 == 0 ? "\n  " : "", block[i]);
        source += byte;
    }
    source += "\n};\n";
    return source;
}
