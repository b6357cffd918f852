/*
 * Tests the version block reader and writer, the UTF-16 conversions and the ELF section finder.
 * Blocks built by BuildVersionInfo from SampleStamp are read back through TVersionInfo, then cut,
 * zeroed or given a shorter root length to check that they are refused or read within bounds. The
 * running test binary is read through /proc/self/exe, so the build must stamp it with the values
 * checked in TheBuildStampsThisProgram. TTempDir supplies throw-away files, a folder and a FIFO,
 * and none of them may yield a block.
 */
#include "platform/ElfSection.h"
#include "platform/Utf16.h"
#include "platform/VersionInfo.h"
#include "platform/VersionInfoWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// These fixed fields map to the numbers checked in WhatIsWrittenReadsBack: 3 and 1 give
// FileVersionMS 0x00030001, and 1 and 269 give FileVersionLS 0x0001010D, since 269 is 0x10D.
TVersionStamp SampleStamp() {
    TVersionStamp stamp;
    stamp.Major = 3;
    stamp.Minor = 1;
    stamp.Revision = 1;
    stamp.Build = 269;
    stamp.FileType = 2;
    // Each translation holds the code page in its high half and the language in its low half, so
    // 0x04B00409 is looked up under the key 040904b0.
    stamp.Translations = {0x04B00409, 0x04B00407};
    stamp.Strings = {{"CompanyName", "Kestwerk GmbH"},
                     {"LegalCopyright", " \xC2\xA9 2026 Kestwerk GmbH"},
                     {"Empty", ""},
                     {"Odd", "abc"}};
    return stamp;
}

// Returns an empty vector when the file cannot be opened, because the stream iterator then starts
// at its end.
std::vector<std::uint8_t> ReadAll(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TTempDir {
public:
    TTempDir() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/versioninfo-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    // Removes the folder together with everything written into it, including the FIFO.
    ~TTempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string path = m_path + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed back.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

TEST(VersionInfoBlock, WhatIsWrittenReadsBack) {
    const auto block = TVersionInfo::FromBytes(BuildVersionInfo(SampleStamp()));
    ASSERT_TRUE(block);
    const auto fixed = block->FixedFileInfo();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->FileVersionMS, 0x00030001u);
    // Revision sits in the high 16 bits and Build in the low 16 bits.
    EXPECT_EQ(fixed->FileVersionLS, 0x0001010Du);
    EXPECT_EQ(fixed->FileType, 2u);
    EXPECT_EQ(block->Translations(), (std::vector<std::uint32_t>{0x04B00409, 0x04B00407}));
    EXPECT_EQ(block->StringValue(0x04B00407, u"LegalCopyright"), u" \u00A9 2026 Kestwerk GmbH");
    EXPECT_EQ(block->StringValue(0x04B00409, u"Empty"), u"");
    // Keys compare without regard to case, as the platform's look-up does.
    EXPECT_EQ(block->QueryValue(u"\\stringfileinfo\\040904b0\\ODD")->Bytes.size(), 8u);
    // The code page 04E4 was never written, so this translation has no string table.
    EXPECT_FALSE(block->StringValue(0x04E40409, u"LegalCopyright"));
    EXPECT_FALSE(block->StringValue(0x04B00409, u"Missing"));
}

TEST(VersionInfoBlock, DamagedBlocksAreRefusedOrReadWithinBounds) {
    const std::vector<std::uint8_t> whole = BuildVersionInfo(SampleStamp());
    // Both an empty input and a zero-filled input of full length must be refused.
    EXPECT_FALSE(TVersionInfo::FromBytes({}));
    EXPECT_FALSE(TVersionInfo::FromBytes(std::vector<std::uint8_t>(whole.size(), 0)));
    // Every shorter piece either has no root or answers from what is there.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        // Every prefix, down to zero bytes, is expected to give no block at all.
        const auto block = TVersionInfo::FromBytes({whole.begin(), whole.begin() + length});
        EXPECT_FALSE(block) << length;
    }
    // A root claiming less than it holds hides what lies beyond its length.
    std::vector<std::uint8_t> shortRoot = whole;
    // The first two bytes are the little-endian root length. A value of 40 keeps the root but
    // leaves the fixed info and the translations outside it.
    shortRoot[0] = 40, shortRoot[1] = 0;
    const auto cut = TVersionInfo::FromBytes(shortRoot);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->FixedFileInfo());
    EXPECT_TRUE(cut->Translations().empty());
}

TEST(VersionInfoBlock, TextsSurviveUtf16) {
    for (const std::string text : {"", "Copyright", "\xC2\xA9 K\xC3\xA4stner", "\xF0\x9F\x98\x80"})
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    // An invalid byte becomes U+FFFD, and a lone surrogate becomes the UTF-8 form of U+FFFD, EF BF
    // BD.
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf16ToUtf8(u"\xD800"), "\xEF\xBF\xBD");
}

TEST(VersionInfoFile, TheBuildStampsThisProgram) {
    const auto block = TVersionInfo::FromFile("/proc/self/exe");
    ASSERT_TRUE(block);
    const auto fixed = block->FixedFileInfo();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->FileVersionMS, 0x00030000u);
    EXPECT_EQ(fixed->FileVersionLS, 0x00010005u);
    EXPECT_EQ(fixed->FileType, 1u);
    const auto translations = block->Translations();
    ASSERT_FALSE(translations.empty());
    EXPECT_EQ(block->StringValue(translations.front(), u"LegalCopyright"), u" \u00A9 2026 Test");
    EXPECT_EQ(block->StringValue(translations.front(), u"FileVersion"), u"3.0.1.5");
}

TEST(VersionInfoFile, FilesWithoutTheSectionHaveNoBlock) {
    TTempDir dir;
    ASSERT_EQ(::mkfifo((dir.Path() + "/fifo").c_str(), 0600), 0);
    // bare-block holds a well-formed version block but no ELF header, so it must not be found
    // without the section around it.
    const std::string cases[] = {
        "/bin/true",                                  // an ELF program built elsewhere
        dir.File("empty", {}),                        //
        dir.File("text", {'h', 'e', 'l', 'l', 'o'}),  //
        dir.File("bare-block", BuildVersionInfo(SampleStamp())),
        dir.Path(),          // a folder
        dir.Path() + "/fifo", // must not block
        dir.Path() + "/missing",
    };
    for (const std::string& file : cases)
        EXPECT_FALSE(TVersionInfo::FromFile(file)) << file;
}

TEST(VersionInfoFile, DamagedElfFilesAreRefused) {
    const std::vector<std::uint8_t> self = ReadAll("/proc/self/exe");
    ASSERT_TRUE(FindElfSection(self, kVersionInfoSection, 0x10000));
    // A limit of 16 bytes is smaller than the stamped section, so the same lookup is then refused.
    ASSERT_FALSE(FindElfSection(self, kVersionInfoSection, 16)); // larger than allowed

    // Writes the value little-endian, lowest byte first. at() throws rather than writing past the
    // end of the copy.
    auto withField = [&](std::size_t at, std::size_t width, std::uint64_t value) {
        std::vector<std::uint8_t> copy = self;
        for (std::size_t i = 0; i < width; ++i)
            copy.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
        return copy;
    };
    // Offsets of the 64-bit little-endian header (e_shoff, e_shentsize, e_shnum, e_shstrndx).
    const std::vector<std::vector<std::uint8_t>> damaged = {
        withField(0x28, 8, ~std::uint64_t{0}),  // section headers far beyond the end
        withField(0x28, 8, self.size() - 10),   // section headers cut off
        withField(0x3A, 2, 8),                  // entries too small
        withField(0x3C, 2, 0xFFFF),             // more entries than the file holds
        withField(0x3E, 2, 0xFFFE),             // string table index out of range
        withField(4, 1, 7),                     // unknown class
        {self.begin(), self.begin() + 64},      // header only
    };
    // The loop below cuts the file every 61 bytes over its last 4096. Because 61 is not a multiple
    // of the 64-byte ELF64 section header size, the cuts land at varied offsets inside entries.
    // Only the absence of a crash is checked.
    for (std::size_t i = 0; i < damaged.size(); ++i)
        EXPECT_FALSE(FindElfSection(damaged[i], kVersionInfoSection, 0x10000)) << i;
    // Cut anywhere inside the section header table, the file still answers without crashing.
    for (std::size_t length = self.size() - 4096; length < self.size(); length += 61)
        (void)FindElfSection({self.begin(), self.begin() + std::ptrdiff_t(length)},
                             kVersionInfoSection, 0x10000);
}
