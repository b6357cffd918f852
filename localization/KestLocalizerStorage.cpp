/*
 * Reads and writes the INI-style localization text. Loading decodes the bytes by their byte-order
 * mark, or else as ANSI, and parses them into sections with a small INI parser. Each language
 * section's name becomes a locale identifier, and the section fills that language's dictionary
 * with unescaped values; the "Resource Strings" section fills the collection's English originals.
 * Saving does the reverse: each non-empty dictionary becomes a section of escaped, quoted values.
 * The whole text is then encoded either as UTF-16 LE with a mark or section by section in ANSI
 * code pages.
 */
#include "localization/KestLocalizerStorage.h"

#include "localization/KestLanguages.h"
#include "localization/KestLocalizationError.h"
#include "platform/CodePage.h"
#include "platform/LocaleTable.h"

#include <QHash>
#include <QStringList>
#include <QtEndian>

#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kResourceStringsSection = QStringLiteral("Resource Strings");
const QString kLineEnd = QStringLiteral("\r\n");

// ---- INI text ----

struct IniSection {
    QString Name;
    std::vector<QString> Entries; // "name=value", as the lines give them
};

struct IniText {
    std::vector<IniSection> Sections;
    // Maps each case-folded section name to its position in Sections, so lookups ignore case and a
    // repeated header is recognized.
    QHash<QString, size_t> IndexByFoldedName;

    const IniSection* Find(const QString& AName) const {
        auto position = IndexByFoldedName.constFind(AName.toCaseFolded());
        return position == IndexByFoldedName.constEnd() ? nullptr : &Sections[*position];
    }
};

bool IsBlankOrControl(QChar AChar) {
    // Every code point up to and including the space counts as blank, so tabs and stray CR or LF
    // are trimmed too.
    return AChar.unicode() <= 0x20;
}

QStringView Trimmed(QStringView AText) {
    qsizetype begin = 0;
    qsizetype end = AText.size();
    while (begin < end && IsBlankOrControl(AText[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(AText[end - 1]))
        --end;
    // A line made only of blanks gives an empty view.
    return AText.sliced(begin, end - begin);
}

QStringView TrimmedRight(QStringView AText) {
    qsizetype end = AText.size();
    while (end > 0 && IsBlankOrControl(AText[end - 1]))
        --end;
    return AText.first(end);
}

QStringView TrimmedLeft(QStringView AText) {
    qsizetype begin = 0;
    while (begin < AText.size() && IsBlankOrControl(AText[begin]))
        ++begin;
    return AText.sliced(begin);
}

// Lines end with CR LF, a lone CR or a lone LF.
std::vector<QStringView> SplitLines(QStringView AText) {
    std::vector<QStringView> lines;
    qsizetype start = 0;
    // For example, "a\r\nb\rc\n\nd" gives "a", "b", "c", "" and "d"; a line end at the very end
    // adds no empty last line.
    for (qsizetype index = 0; index < AText.size(); ++index) {
        const QChar c = AText[index];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.push_back(AText.sliced(start, index - start));
        // A CR followed directly by an LF counts as one line end.
        if (c == QLatin1Char('\r') && index + 1 < AText.size() && AText[index + 1] == u'\n')
            ++index;
        start = index + 1;
    }
    if (start < AText.size())
        lines.push_back(AText.sliced(start));
    return lines;
}

IniText ParseIni(const QString& AText) {
    IniText ini;
    IniSection* current = nullptr; // null before the first header and under a repeated one
    for (QStringView rawLine : SplitLines(AText)) {
        const QStringView line = Trimmed(rawLine);
        // Blank lines and lines starting with ';' are skipped as comments.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A header needs both brackets; the name inside is trimmed, so "[ 1033 ]" names section
        // "1033".
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = Trimmed(line.sliced(1, line.size() - 2)).toString();
            const QString folded = name.toCaseFolded();
            // A header already seen, in any case, starts no new section: current goes null, so the
            // lines under it are dropped and the first section's entries stand.
            if (ini.IndexByFoldedName.contains(folded)) {
                current = nullptr;
                continue;
            }
            // The index is recorded before push_back, so it equals the new section's position.
            ini.IndexByFoldedName.insert(folded, ini.Sections.size());
            ini.Sections.push_back({name, {}});
            // current is used only until the next header, which resets it after each push_back, so
            // a reallocation never leaves it dangling.
            current = &ini.Sections.back();
            continue;
        }
        const qsizetype separator = line.indexOf(u'=');
        // Lines without '=' and lines outside any section are skipped.
        if (!current || separator < 0)
            continue;
        // Blanks around the first '=' are removed, so '  Key = "x" ' becomes 'Key="x"'; any later
        // '=' stays in the value.
        current->Entries.push_back(TrimmedRight(line.first(separator)).toString() +
                                   QLatin1Char('=') +
                                   TrimmedLeft(line.sliced(separator + 1)).toString());
    }
    return ini;
}

// ---- values ----

QString UnescapeValue(QString AValue) {
    // For example, the stored '"a \nb"' becomes '"a\r\nb"' and then a CR LF b. The line-break
    // marker is replaced first, so a "\n" produced by the next step from a doubled backslash is
    // not turned into a line break.
    AValue.replace(QStringLiteral(" \\n"), kLineEnd, Qt::CaseInsensitive);
    AValue.replace(QStringLiteral("\\\\n"), QStringLiteral("\\n"), Qt::CaseInsensitive);
    // The value stood in double quotes; only the first and the last character go.
    AValue.remove(0, 1);
    AValue.chop(1);
    return AValue;
}

QString EscapeValue(QString AValue) {
    // Backslash-n is doubled before line breaks are replaced; in the other order, the " \n" just
    // inserted would be doubled too. For example, a CR LF b is written as '"a \nb"'.
    AValue.replace(QStringLiteral("\\n"), QStringLiteral("\\\\n"), Qt::CaseInsensitive);
    AValue.replace(kLineEnd, QStringLiteral(" \\n"));
    return QLatin1Char('"') + AValue + QLatin1Char('"');
}

void ReadSection(const IniSection* ASection, TLocalizerDictionary& ADictionary) {
    // The dictionary is emptied even when the section is missing, so a language without its
    // section ends up with no entries.
    ADictionary.Clear();
    if (!ASection)
        return;
    for (const QString& entry : ASection->Entries)
        ADictionary.Add(entry);
    // Values are unescaped only after all entries are added; each is replaced by its unescaped
    // form, addressed by the entry's name.
    for (int index = 0; index < ADictionary.Count(); ++index)
        ADictionary.SetValue(ADictionary.Names(index),
                             UnescapeValue(ADictionary.GetValueFromIndex(index)));
}

QString SectionText(const QString& AName, const TLocalizerDictionary& ADictionary) {
    // An empty dictionary writes nothing, not even its header, so a language without entries is
    // not saved and is not read back.
    if (ADictionary.IsEmpty())
        return {};
    QString text = QLatin1Char('[') + AName + QLatin1Char(']') + kLineEnd;
    for (int index = 0; index < ADictionary.Count(); ++index) {
        text += ADictionary.Names(index) + QLatin1Char('=') +
                EscapeValue(ADictionary.GetValueFromIndex(index)) + kLineEnd;
    }
    // A blank line follows each section.
    return text + kLineEnd;
}

// ---- encodings ----

constexpr unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char kUtf16LeMark[] = {0xFF, 0xFE};
constexpr unsigned char kUtf16BeMark[] = {0xFE, 0xFF};

template <size_t N> bool StartsWith(QByteArrayView ABytes, const unsigned char (&AMark)[N]) {
    // The length is checked first, so a text shorter than the mark never matches.
    return ABytes.size() >= static_cast<qsizetype>(N) &&
           std::equal(AMark, AMark + N, reinterpret_cast<const unsigned char*>(ABytes.data()));
}

QString DecodeUtf16(QByteArrayView ABytes, bool ABigEndian) {
    // Each pair of bytes becomes one UTF-16 code unit, and surrogate pairs pass through as two
    // units. An odd trailing byte becomes U+FFFD, so five bytes give two units and a replacement
    // character.
    QString text(ABytes.size() / 2, Qt::Uninitialized);
    const auto* bytes = reinterpret_cast<const uchar*>(ABytes.data());
    for (qsizetype index = 0; index < text.size(); ++index) {
        text[index] = QChar(ABigEndian ? qFromBigEndian<quint16>(bytes + 2 * index)
                                       : qFromLittleEndian<quint16>(bytes + 2 * index));
    }
    if (ABytes.size() % 2 != 0)
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

QByteArray EncodeUtf16Le(const QString& AText) {
    QByteArray bytes(AText.size() * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (qsizetype index = 0; index < AText.size(); ++index)
        qToLittleEndian<quint16>(AText[index].unicode(), out + 2 * index);
    return bytes;
}

// A text with a Unicode byte-order mark is decoded by it; any other as ANSI.
std::optional<QString> DecodeUnicode(QByteArrayView ABytes) {
    // The mark itself is sliced off and is not part of the text.
    if (StartsWith(ABytes, kUtf8Mark))
        return QString::fromUtf8(ABytes.sliced(sizeof kUtf8Mark));
    if (StartsWith(ABytes, kUtf16LeMark))
        return DecodeUtf16(ABytes.sliced(sizeof kUtf16LeMark), false);
    if (StartsWith(ABytes, kUtf16BeMark))
        return DecodeUtf16(ABytes.sliced(sizeof kUtf16BeMark), true);
    // With no mark, the caller decodes the bytes as ANSI.
    return std::nullopt;
}

// Section names of languages are locale identifiers: decimal, or hexadecimal with "$" or "0x",
// with an optional sign.
std::optional<std::uint32_t> ToLocaleId(const QString& AName) {
    QStringView digits = AName;
    bool negative = false;
    // For example, "1033", "$409" and "0x409" all give 1033, and "-1" gives 4294967295 after the
    // final cast.
    if (!digits.isEmpty() && (digits[0] == u'-' || digits[0] == u'+')) {
        negative = digits[0] == u'-';
        digits = digits.sliced(1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits = digits.sliced(1);
    } else if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.sliced(2);
    }
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        // Only ASCII digits count, and a to f in either case only in base 16; any other character,
        // a blank included, rejects the name.
        const int digit = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0'
                          : base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f'
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // The value is checked after each digit, so it never grows past 32 bits; qint64 holds any
        // step before that check.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    if (negative) {
        // Negative values go down to -2147483648; "-2147483649" is rejected.
        if (value > -static_cast<qint64>(std::numeric_limits<std::int32_t>::min()))
            return std::nullopt;
        value = -value;
    }
    return static_cast<std::uint32_t>(value);
}

void WriteAll(QIODevice& AStream, const QByteArray& ABytes) {
    if (ABytes.isEmpty())
        return;
    // A short write is reported as an error and is not retried.
    if (AStream.write(ABytes) != ABytes.size())
        throw EStreamError(QStringLiteral("Stream write error"));
}

} // namespace

int TKestLocalizerStorage::GetLocaleEncoding(std::uint32_t ALocaleID) {
    // Reading and writing use this same lookup, so a section saved in the ANSI form is read back
    // in the code page it was written in.
    return LocaleAnsiCodePage(ALocaleID);
}

void TKestLocalizerStorage::LoadFromStream(QIODevice& AStream, TKestLanguages& ALanguages) const {
    // A stream that is not open for reading throws before anything is read.
    if (!AStream.isReadable())
        throw EStreamError(QStringLiteral("Stream read error"));
    LoadFromBytes(AStream.readAll(), ALanguages);
}

void TKestLocalizerStorage::LoadFromBytes(QByteArrayView ABytes, TKestLanguages& ALanguages) const {
    const std::optional<QString> unicodeText = DecodeUnicode(ABytes);
    // An ANSI text is read once per code page its language sections need; the parse of the
    // latest language's code page stays in force for the sections that follow.
    std::map<int, IniText> parsedByCodePage;
    // Each code page's parse is cached. std::map keeps its elements in place, so a reference
    // handed out earlier stays valid after later insertions.
    auto parsedIn = [&](int ACodePage) -> const IniText& {
        auto position = parsedByCodePage.find(ACodePage);
        if (position == parsedByCodePage.end()) {
            position =
                parsedByCodePage.emplace(ACodePage, ParseIni(CodePageDecode(ACodePage, ABytes)))
                    .first;
        }
        return position->second;
    };
    const IniText unicodeIni = unicodeText ? ParseIni(*unicodeText) : IniText();
    // For ANSI text, the system-code-page parse supplies the section names and serves any section
    // before the first language.
    const IniText* ini = unicodeText ? &unicodeIni : &parsedIn(SystemAnsiCodePage());

    // The names are copied first because ini is repointed inside the loop; they keep the order of
    // the first parse.
    std::vector<QString> sectionNames;
    for (const IniSection& section : ini->Sections)
        sectionNames.push_back(section.Name);

    for (const QString& name : sectionNames) {
        // Only the exact spelling "Resource Strings" is taken as the originals; any other name
        // must be a locale identifier.
        if (name == kResourceStringsSection) {
            ReadSection(ini->Find(name), ALanguages.CustomResStrings());
            continue;
        }
        // The language is appended before its name is checked, so when EConvertError is thrown the
        // collection already holds it, with no entries.
        TKestLanguage& language = ALanguages.Add();
        const std::optional<std::uint32_t> localeId = ToLocaleId(name);
        if (!localeId)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(name));
        language.SetLocaleID(*localeId);
        // Each language section of an ANSI text is written in its own locale's code page.
        if (!unicodeText)
            ini = &parsedIn(GetLocaleEncoding(*localeId));
        ReadSection(ini->Find(name), language.Dictionary());
    }
}

QByteArray TKestLocalizerStorage::SaveToBytes(const TKestLanguages& ALanguages,
                                              bool AIsAnsiSaveFormat) const {
    QByteArray bytes;
    QString unicodeText;
    for (int index = 0; index < ALanguages.Count(); ++index) {
        const TKestLanguage& language = ALanguages.GetItem(index);
        // Sections are named by the locale identifier in decimal, which ToLocaleId reads back.
        const QString section =
            SectionText(QString::number(language.LocaleID()), language.Dictionary());
        if (AIsAnsiSaveFormat)
            bytes += CodePageEncode(GetLocaleEncoding(language.LocaleID()), section);
        else
            unicodeText += section;
    }
    const QString originals = SectionText(kResourceStringsSection, ALanguages.CustomResStrings());
    if (AIsAnsiSaveFormat)
        return bytes + CodePageEncode(SystemAnsiCodePage(), originals);
    // The Unicode form is one UTF-16 LE text behind its mark, which DecodeUnicode recognizes on
    // load.
    return QByteArray(reinterpret_cast<const char*>(kUtf16LeMark), sizeof kUtf16LeMark) +
           EncodeUtf16Le(unicodeText + originals);
}

void TKestLocalizerStorage::SaveToStream(QIODevice& AStream, const TKestLanguages& ALanguages,
                                         bool AIsAnsiSaveFormat) const {
    WriteAll(AStream, SaveToBytes(ALanguages, AIsAnsiSaveFormat));
}
