/*
 * Extracts the bytes of one named section from an ELF image, held either as a vector in memory or
 * as a file read piece by piece with pread. FindSection checks the identification bytes, takes the
 * section header table's place from the ELF header in the file's own byte order and width, and
 * resolves extended numbering through section 0. It then compares each header's name in the
 * section-name string table, and the first match is returned if it lies within the image and is no
 * larger than maxSize. A read past the source's end, a malformed header or a missing section gives
 * nullopt.
 */
#include "platform/ElfSection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// A section of this type occupies no bytes in the file, so its offset and size locate nothing to
// read.
constexpr std::uint32_t kShtNobits = 8;
// When the ELF header's string-table index holds this value, the real index is in section 0's
// sh_link.
constexpr std::uint16_t kShnXindex = 0xffff;
// A section header table beyond this is not a program of ours and not worth reading.
constexpr std::uint64_t kMaxSectionCount = 65536;

// Where the bytes come from: a file read piece by piece (a program with debug information can
// be large, and only a few kilobytes of it are wanted) or an image in memory.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies size bytes at offset; false when they are not all there.
    virtual bool Read(std::uint64_t offset, std::size_t size, std::uint8_t* out) const = 0;
};

// Holds a reference, so the image must outlive the source; the temporary made in FindElfSection
// lives for the whole call.
class TMemorySource final : public TByteSource {
public:
    explicit TMemorySource(const std::vector<std::uint8_t>& image) : m_image(image) {}
    std::uint64_t Size() const override { return m_image.size(); }
    bool Read(std::uint64_t offset, std::size_t size, std::uint8_t* out) const override {
        // Comparing against the remaining size avoids overflow in offset + size: offset 10 and
        // size 8 in a 16-byte image leave 6 bytes, so the read fails.
        if (offset > m_image.size() || m_image.size() - offset < size)
            return false;
        std::memcpy(out, m_image.data() + offset, size);
        return true;
    }

private:
    const std::vector<std::uint8_t>& m_image;
};

class TFileSource final : public TByteSource {
public:
    TFileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    bool Read(std::uint64_t offset, std::size_t size, std::uint8_t* out) const override {
        if (offset > m_size || m_size - offset < size)
            return false;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(m_fd, out + done, size - done,
                                        static_cast<off_t>(offset + done));
            // pread returns 0 when the file ends before the size fstat gave and -1 on an error;
            // either fails the read, while a short read just loops.
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

// Reads integers of the file's byte order and width.
class TElfReader {
public:
    TElfReader(const TByteSource& source, bool bigEndian, bool is64)
        : m_source(source), m_bigEndian(bigEndian), m_is64(is64) {}

    bool Is64() const { return m_is64; }
    const TByteSource& Source() const { return m_source; }

    std::optional<std::uint64_t> Unsigned(std::uint64_t offset, unsigned width) const {
        std::uint8_t bytes[8];
        if (!m_source.Read(offset, width, bytes))
            return std::nullopt;
        std::uint64_t value = 0;
        // Assembles the value most significant byte first: little-endian bytes 34 12 with width 2
        // take index 1 and then index 0, giving 0x1234.
        for (unsigned i = 0; i < width; ++i) {
            const unsigned index = m_bigEndian ? i : width - 1 - i;
            value = (value << 8) | bytes[index];
        }
        return value;
    }
    std::optional<std::uint64_t> Half(std::uint64_t offset) const { return Unsigned(offset, 2); }
    std::optional<std::uint64_t> Word(std::uint64_t offset) const { return Unsigned(offset, 4); }
    // Addresses, offsets and sizes: 4 bytes in ELF32, 8 in ELF64.
    std::optional<std::uint64_t> Native(std::uint64_t offset) const {
        return Unsigned(offset, m_is64 ? 8 : 4);
    }

private:
    const TByteSource& m_source;
    bool m_bigEndian;
    bool m_is64;
};

struct TSectionHeader {
    std::uint32_t Name = 0;
    std::uint32_t Type = 0;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t Link = 0;
};

// Field positions follow the ELF section header layout: sh_name at 0 and sh_type at 4, then
// sh_offset, sh_size and sh_link at 24, 32 and 40 in ELF64 or at 16, 20 and 24 in ELF32.
std::optional<TSectionHeader> ReadSectionHeader(const TElfReader& elf, std::uint64_t at) {
    TSectionHeader header;
    const auto name = elf.Word(at);
    const auto type = elf.Word(at + 4);
    const auto offset = elf.Native(at + (elf.Is64() ? 24 : 16));
    const auto size = elf.Native(at + (elf.Is64() ? 32 : 20));
    const auto link = elf.Word(at + (elf.Is64() ? 40 : 24));
    if (!name || !type || !offset || !size || !link)
        return std::nullopt;
    header.Name = static_cast<std::uint32_t>(*name);
    header.Type = static_cast<std::uint32_t>(*type);
    header.Offset = *offset;
    header.Size = *size;
    header.Link = static_cast<std::uint32_t>(*link);
    return header;
}

bool SectionInImage(const TSectionHeader& section, std::uint64_t imageSize) {
    return section.Type != kShtNobits && section.Offset <= imageSize &&
           section.Size <= imageSize - section.Offset;
}

bool NameMatches(const TByteSource& source, const TSectionHeader& strings,
                 std::uint32_t nameOffset, std::string_view wanted) {
    // Reads wanted.size() + 1 bytes so that the terminating NUL must follow; ".note" does not
    // match ".notes" because the next byte there is 's'.
    if (nameOffset >= strings.Size || strings.Size - nameOffset < wanted.size() + 1)
        return false;
    std::vector<std::uint8_t> name(wanted.size() + 1);
    if (!source.Read(strings.Offset + nameOffset, name.size(), name.data()))
        return false;
    return std::memcmp(name.data(), wanted.data(), wanted.size()) == 0 && name.back() == 0;
}

} // namespace

namespace {

std::optional<std::vector<std::uint8_t>> FindSection(const TByteSource& source,
                                                     std::string_view sectionName,
                                                     std::size_t maxSize) {
    std::uint8_t ident[16];
    if (!source.Read(0, sizeof ident, ident) || std::memcmp(ident, "\x7f" "ELF", 4) != 0)
        return std::nullopt;
    const std::uint8_t elfClass = ident[4];
    const std::uint8_t elfData = ident[5];
    // ident[4] is the class (1 for ELF32, 2 for ELF64) and ident[5] is the data encoding (1 for
    // little-endian, 2 for big-endian).
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        return std::nullopt;
    const TElfReader elf(source, elfData == 2, elfClass == 2);
    const std::uint64_t imageSize = source.Size();

    const auto shoff = elf.Native(elf.Is64() ? 0x28 : 0x20);
    const auto shentsize = elf.Half(elf.Is64() ? 0x3A : 0x2E);
    auto shnum = elf.Half(elf.Is64() ? 0x3C : 0x30);
    auto shstrndx = elf.Half(elf.Is64() ? 0x3E : 0x32);
    const std::uint64_t minEntry = elf.Is64() ? 64 : 40;
    // A zero offset means there is no section header table; an entry size below the standard
    // header size would make the fields read overlap the next entry.
    if (!shoff || !shentsize || !shnum || !shstrndx || *shoff == 0 || *shentsize < minEntry)
        return std::nullopt;

    // Extended numbering: the real count and string-table index live in section 0.
    const auto first = ReadSectionHeader(elf, *shoff);
    if (!first)
        return std::nullopt;
    std::uint64_t count = *shnum;
    std::uint64_t stringIndex = *shstrndx;
    if (count == 0)
        count = first->Size;
    if (stringIndex == kShnXindex)
        stringIndex = first->Link;
    if (count > kMaxSectionCount || stringIndex >= count)
        return std::nullopt;
    // Division keeps the check from overflowing: offset 1000 in a 5000-byte image with 64-byte
    // entries fits 62 entries, so a count of 63 is refused.
    if (*shoff > imageSize || (imageSize - *shoff) / *shentsize < count)
        return std::nullopt;

    const auto strings = ReadSectionHeader(elf, *shoff + stringIndex * *shentsize);
    if (!strings || !SectionInImage(*strings, imageSize))
        return std::nullopt;
    // Section 0 is the reserved null entry, so the scan starts at 1; the first section whose name
    // matches decides the result.
    for (std::uint64_t i = 1; i < count; ++i) {
        const auto section = ReadSectionHeader(elf, *shoff + i * *shentsize);
        if (!section || !NameMatches(source, *strings, section->Name, sectionName))
            continue;
        // A matching section with no file bytes, one outside the image or one over maxSize gives
        // nothing; the scan does not go on to a later section of the same name.
        if (!SectionInImage(*section, imageSize) || section->Size > maxSize)
            return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(section->Size));
        if (!source.Read(section->Offset, bytes.size(), bytes.data()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>> FindElfSection(const std::vector<std::uint8_t>& image,
                                                        std::string_view sectionName,
                                                        std::size_t maxSize) {
    return FindSection(TMemorySource(image), sectionName, maxSize);
}

std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& fileName,
                                                        std::string_view sectionName,
                                                        std::size_t maxSize) {
    // O_NONBLOCK keeps the open from waiting on a FIFO or device, which the S_ISREG check then
    // refuses; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> result;
    struct stat info {};
    // Only a regular file is searched, and the size from fstat bounds every read; the descriptor
    // is closed on every path after a successful open.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        result = FindSection(TFileSource(fd, static_cast<std::uint64_t>(info.st_size)),
                             sectionName, maxSize);
    ::close(fd);
    return result;
}
