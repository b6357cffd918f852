/*
 * Converts between QString text and numbered code pages through iconv, with UTF-16LE always on the
 * Unicode side. A code page iconv cannot open is replaced by the system's ANSI code page, and if
 * that fails too, the text is taken as Latin-1. Convert drives iconv in passes over one output
 * buffer, and a callback for each direction writes a substitute for bad input and says how many
 * bytes to skip.
 */
#include "platform/CodePage.h"

#include "platform/LocaleTable.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {

// Written into the UTF-16LE output as two little-endian bytes in place of an undecodable sequence.
constexpr char16_t kReplacementCharacter = 0xFFFD;
constexpr char kUnmappableByte = '?';

// Reads UTF-16 unit AIndex from little-endian bytes: bytes 3D D8 give 0xD83D.
char16_t UnitAt(const char* ALittleEndian, size_t AIndex) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(ALittleEndian) + AIndex * 2;
    return static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
}

bool IsHighSurrogate(char16_t AUnit) {
    return AUnit >= 0xD800 && AUnit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t AUnit) {
    return AUnit >= 0xDC00 && AUnit <= 0xDFFF;
}

// For example 28592 gives ISO-8859-2 and 1252 gives CP1252; whether iconv knows the name is tested
// only when a converter is opened.
QByteArray IconvName(int ACodePage) {
    switch (ACodePage) {
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    default:
        break;
    }
    if (ACodePage >= 28591 && ACodePage <= 28605)
        return "ISO-8859-" + QByteArray::number(ACodePage - 28590);
    return "CP" + QByteArray::number(ACodePage);
}

// An iconv descriptor that closes itself; falls back to the system's ANSI code page for a code
// page iconv does not know.
class Converter {
public:
    Converter(const char* ATo, const char* AFrom) : FHandle(iconv_open(ATo, AFrom)) {}
    ~Converter() {
        if (IsOpen())
            iconv_close(FHandle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure with (iconv_t)-1, so that value means no conversion is possible
    // and there is nothing to close.
    bool IsOpen() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

QByteArray SupportedIconvName(int ACodePage) {
    if (CodePageSupported(ACodePage))
        return IconvName(ACodePage);
    return IconvName(SystemAnsiCodePage());
}

// Runs iconv over the whole input. On an invalid or unconvertible sequence, `onError` is given
// the remaining input and writes a substitute; it returns how many input bytes to skip.
template <typename OnError>
QByteArray Convert(iconv_t AHandle, const char* AInput, size_t ALength, OnError onError) {
    QByteArray output;
    // Sized for four output bytes per input byte plus slack; if it still fills, E2BIG makes the
    // loop append what was written and go round again with the same buffer.
    std::vector<char> buffer(4096 + ALength * 4);
    char* in = const_cast<char*>(AInput);
    size_t inLeft = ALength;
    bool flushed = false;
    while (!flushed) {
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        size_t result;
        if (inLeft > 0) {
            result = iconv(AHandle, &in, &inLeft, &out, &outLeft);
        } else {
            // Once all input is consumed, a call with null input writes any shift-state reset; the
            // loop ends when that call succeeds or fails for a reason other than lack of room.
            result = iconv(AHandle, nullptr, nullptr, &out, &outLeft);
            flushed = result != static_cast<size_t>(-1) || errno != E2BIG;
        }
        const int error = errno;
        output.append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
        // Success, or a failure after the input ran out, needs no substitution.
        if (result != static_cast<size_t>(-1) || inLeft == 0)
            continue;
        if (error == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): substitute and step over it.
        const size_t skip = onError(output, in, inLeft, error);
        in += skip;
        inLeft -= skip;
    }
    return output;
}

} // namespace

bool CodePageSupported(int ACodePage) {
    Converter converter("UTF-16LE", IconvName(ACodePage).constData());
    return converter.IsOpen();
}

QString CodePageDecode(int ACodePage, QByteArrayView ABytes) {
    Converter converter("UTF-16LE", SupportedIconvName(ACodePage).constData());
    if (!converter.IsOpen())
        return QString::fromLatin1(ABytes.data(), ABytes.size());
    const QByteArray utf16 =
        Convert(converter.Handle(), ABytes.data(), static_cast<size_t>(ABytes.size()),
                [](QByteArray& output, const char*, size_t left, int error) -> size_t {
                    output.append(static_cast<char>(kReplacementCharacter & 0xFF));
                    output.append(static_cast<char>(kReplacementCharacter >> 8));
                    // EINVAL is a sequence cut off at the end, so the rest is dropped behind one
                    // U+FFFD; EILSEQ skips one byte and decoding resumes, so UTF-8 "A\xFFB"
                    // becomes "A", U+FFFD, "B".
                    return error == EINVAL ? left : 1;
                });
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

QByteArray CodePageEncode(int ACodePage, QStringView AText) {
    const QByteArray target = SupportedIconvName(ACodePage);
    Converter converter(target.constData(), "UTF-16LE");
    if (!converter.IsOpen())
        return AText.toLatin1();
    return Convert(converter.Handle(), reinterpret_cast<const char*>(AText.utf16()),
                   static_cast<size_t>(AText.size()) * 2,
                   [](QByteArray& output, const char* in, size_t left, int) -> size_t {
                       output.append(kUnmappableByte);
                       // Skipping whole units keeps the input aligned on UTF-16 units; a surrogate
                       // pair counts once, so one character outside the BMP gives one '?', not
                       // two.
                       if (left < 2)
                           return left;
                       // A whole surrogate pair stands for one character.
                       const bool pair = left >= 4 && IsHighSurrogate(UnitAt(in, 0)) &&
                                         IsLowSurrogate(UnitAt(in, 1));
                       return pair ? 4 : 2;
                   });
}
