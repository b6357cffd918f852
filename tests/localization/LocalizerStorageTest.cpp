/*
 * Tests reading and writing of localization text: sections headed by a numeric locale id, each
 * holding name="value" lines, plus a [Resource Strings] section of originals. The embedded-text
 * tests check the shipped German translation against the compiled-in English strings, byte by byte
 * and entry by entry. The reading-rule tests feed small byte strings through LoadFromBytes to pin
 * quoting, escapes, line ends, section headers and per-locale decoding. The writing tests compare
 * exact output in the single-byte and UTF-16LE forms and read it back. The fixture's Load appends
 * to one shared languages set, so tests that need an empty or a second set use local ones.
 */
#include "localization/KestLanguages.h"
#include "localization/KestLocalizationError.h"
#include "localization/KestLocalizer.h"
#include "localization/KestLocalizerStorage.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QStringList>

namespace {

// Gives empty bytes when the resource cannot be opened; the tests then fail on their count or
// emptiness checks rather than crashing.
QByteArray EmbeddedText() {
    TKestLocalizer loader; // makes sure the embedded resource is registered
    loader.LoadFromResource();
    QFile resource(QStringLiteral(":/KESTLOCALIZATION"));
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    return resource.readAll();
}

// Writes the FF FE byte-order mark, then each UTF-16 code unit low byte first; for example, 'A'
// (0x41) becomes 41 00. This is the exact form the writer must produce when not writing ANSI.
QByteArray Utf16Le(const QString& AText) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : AText) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// Resource-string records carry their names as plain char strings, so they are widened byte for
// byte.
QString Latin1(const char* AText) {
    return QString::fromLatin1(AText);
}

class LocalizerStorage : public ::testing::Test {
protected:
    void Load(const QByteArray& ABytes) { storage.LoadFromBytes(ABytes, languages); }

    TKestLocalizerStorage storage;
    TKestLanguages languages;
};

// ---- the embedded text ----

TEST_F(LocalizerStorage, EmbeddedTextHoldsGermanAndTheEnglishOriginals) {
    Load(EmbeddedText());
    // Only one language is embedded, and there is one original for each compiled-in resource
    // string.
    ASSERT_EQ(languages.Count(), 1);
    const TKestLanguage& german = languages.GetItem(0);
    EXPECT_EQ(german.LocaleID(), 1031u);
    EXPECT_EQ(german.Name(), QStringLiteral("German"));
    EXPECT_EQ(german.Dictionary().Count(), 77);
    ASSERT_EQ(languages.CustomResStrings().Count(),
              static_cast<int>(LocalizationResStringList().size()));

    // The originals are exactly the compiled-in English texts.
    RegisterLocalizationResStrings();
    for (PResStringRec reference : LocalizationResStringList()) {
        const QString name = Latin1(reference->Name);
        EXPECT_EQ(languages.CustomResStrings().GetValue(name), KestOriginalResString(reference))
            << reference->Name;
    }
}

TEST_F(LocalizerStorage, EmbeddedGermanEntriesAsTheyMustRead) {
    Load(EmbeddedText());
    const TKestLanguage& german = languages.GetItem(0);
    struct Case {
        const char* name;
        const char* value;
    };
    // The cases cover bytes above 0x7F (ä, ü, Ü), '&' accelerators and '%' placeholders, so both
    // decoding and special characters are checked.
    const Case cases[] = {
        {"Main_StatusBarFmt", "%d %s auf %d %s."},
        {"Main_HardwareChannels", "Hardware-Kanälen"},
        {"Main_HardwareChannel", "Hardware-Kanal"},
        {"Main_ClientBringToFront", "Nach &vorne bringen"},
        {"Main_Language", "Spr&ache"},
        {"Main_ViewMsgRate", "Botsch.&Rate"},
        {"Main_DeviceManagerNotStarted", "Dienst 'VORN Device Manager' nicht gestartet!"},
        {"Main_NoDevices", "Keine VORN-Geräte gefunden!"},
        {"DlgAbout_Caption", "Über"},
        {"DlgAbout_Rights", "Alle Rechte vorbehalten."},
        {"Main_BusErrorChecksum", "Prüfsummenfehler"},
    };
    for (const Case& c : cases) {
        QString value;
        EXPECT_TRUE(german.FindTranslation(Latin1(c.name), value)) << c.name;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.name;
    }
}

TEST_F(LocalizerStorage, EmbeddedGermanCoversExactlyTheTranslatedNames) {
    Load(EmbeddedText());
    const TKestLanguage& german = languages.GetItem(0);
    // Every compiled-in name outside this list must have a German translation and every name on it
    // must not, so adding or dropping a translation breaks this test until the list is updated.
    const QStringList untranslated = {"AfxTools_AfxMsgBoxInformation",
                                      "DlgAbout_Copyright",
                                      "Main_Client",
                                      "Main_ClientHandle",
                                      "Main_Clients",
                                      "Main_ClientStatusFrames",
                                      "Main_FilterLower",
                                      "Main_FilterUpper",
                                      "Main_HardwareHandle",
                                      "Main_HardwareID",
                                      "Main_ModeMaster",
                                      "Main_ModeSlave",
                                      "Main_RcvMsgRate",
                                      "Main_RcvQueue",
                                      "Main_Status",
                                      "Main_StatusFrames",
                                      "Main_StyleModern",
                                      "Main_ViewFilter",
                                      "Main_ViewHandles",
                                      "Main_ViewQueues",
                                      "Main_ViewStatus",
                                      "Main_XmtMsgRate",
                                      "Main_XmtQueue"};
    for (PResStringRec reference : LocalizationResStringList()) {
        const QString name = Latin1(reference->Name);
        QString value;
        EXPECT_EQ(german.FindTranslation(name, value), !untranslated.contains(name))
            << reference->Name;
    }
}

TEST_F(LocalizerStorage, EmbeddedGermanKeepsAcceleratorsAndPlaceholders) {
    Load(EmbeddedText());
    const TKestLanguage& german = languages.GetItem(0);
    // The '&' and '%' counts must match the English original, so no accelerator or format
    // placeholder is lost or added; a name without an original reads as empty and fails as soon as
    // its translation holds either character.
    for (int index = 0; index < german.Dictionary().Count(); ++index) {
        const QString name = german.Dictionary().Names(index);
        const QString value = german.Dictionary().GetValueFromIndex(index);
        const QString english = languages.CustomResStrings().GetValue(name);
        EXPECT_FALSE(value.isEmpty()) << name.toStdString();
        EXPECT_EQ(value.count(QLatin1Char('&')), english.count(QLatin1Char('&')))
            << name.toStdString();
        EXPECT_EQ(value.count(QLatin1Char('%')), english.count(QLatin1Char('%')))
            << name.toStdString();
    }
}

TEST_F(LocalizerStorage, EmbeddedTextBytesAreWindows1252WithCrLf) {
    const QByteArray bytes = EmbeddedText();
    ASSERT_FALSE(bytes.isEmpty());
    // The layout is: first header with no mark in front, sections separated by a blank line, and a
    // last quoted value followed by one blank line.
    EXPECT_TRUE(bytes.startsWith("[1031]\r\n")) << "no byte-order mark, German first";
    EXPECT_TRUE(bytes.endsWith("\"\r\n\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n\r\n[Resource Strings]\r\n"));
    // The literal is split because 'b' and 'e' are hex digits and would otherwise be swallowed
    // into the \xDC escape; the Ü is written as that one byte, not as UTF-8.
    EXPECT_TRUE(bytes.contains("DlgAbout_Caption=\"\xDC"
                               "ber\"\r\n"));
    // Every LF must follow a CR and every CR must precede an LF, so no bare line end of either
    // kind appears.
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        if (bytes[index] == '\n') {
            ASSERT_TRUE(index > 0 && bytes[index - 1] == '\r') << "lone LF at " << index;
        }
        if (bytes[index] == '\r') {
            ASSERT_TRUE(index + 1 < bytes.size() && bytes[index + 1] == '\n');
        }
    }
    EXPECT_FALSE(bytes.contains("\\n")) << "no value of the embedded text needs an escape";
    EXPECT_FALSE(bytes.contains("\\N"));
}

TEST_F(LocalizerStorage, UnicodeCopiesOfTheEmbeddedTextReadTheSame) {
    const QByteArray ansi = EmbeddedText();
    TKestLanguages expected;
    storage.LoadFromBytes(ansi, expected);
    const QString text = QString::fromLatin1(ansi); // the embedded text uses no 0x80-0x9F byte
    // One copy is UTF-16LE with its mark and one is UTF-8 with EF BB BF; both must read exactly
    // like the single-byte text, so the reader picks the form from the leading mark.
    const QByteArray copies[] = {Utf16Le(text), QByteArray("\xEF\xBB\xBF") + text.toUtf8()};
    for (const QByteArray& copy : copies) {
        TKestLanguages read;
        storage.LoadFromBytes(copy, read);
        ASSERT_EQ(read.Count(), 1);
        EXPECT_EQ(read.GetItem(0).LocaleID(), 1031u);
        EXPECT_EQ(read.GetItem(0).Dictionary(), expected.GetItem(0).Dictionary());
        EXPECT_EQ(read.CustomResStrings(), expected.CustomResStrings());
    }
}

// ---- reading rules ----

TEST_F(LocalizerStorage, ValueQuotingAndEscapesOnReading) {
    struct Case {
        const char* line;
        const char* expected;
    };
    // Worked cases: the first and last characters of a value are dropped even when they are not
    // quotes ("abc" gives "b"); inner quotes stay; blanks around '=' and after the value are
    // trimmed; " \n" or " \N" become CRLF; file text C:\\New reads as C:\new; a backslash before
    // another letter stays; a lone quote reads as empty.
    const Case cases[] = {
        {"K=\"plain\"", "plain"},
        {"K=\"\"", ""},
        {"K=abc", "b"},
        {"K=\"say \"hi\"\"", "say \"hi\""},
        {"K  =   \"spaced\"   ", "spaced"},
        {"K=\"two \\nlines\"", "two\r\nlines"},
        {"K=\"two \\Nlines\"", "two\r\nlines"},
        {"K=\"C:\\\\new\"", "C:\\new"},
        {"K=\"C:\\\\New\"", "C:\\new"},
        {"K=\"C:\\other\"", "C:\\other"},
        {"K=\"a=b\"", "a=b"},
        {"K=\"", ""},
    };
    for (const Case& c : cases) {
        TKestLanguages read;
        // Each case is a single German section, and the lowercase lookup "k" relies on case-blind
        // names.
        storage.LoadFromBytes(QByteArray("[1031]\r\n") + c.line + "\r\n", read);
        ASSERT_EQ(read.Count(), 1) << c.line;
        QString value;
        EXPECT_TRUE(read.GetItem(0).FindTranslation(QStringLiteral("k"), value)) << c.line;
        EXPECT_EQ(value, QString::fromUtf8(c.expected)) << c.line;
    }
}

TEST_F(LocalizerStorage, IniRulesOnReading) {
    // The input mixes LF, CR and CRLF line ends. Per the checks below, the key before any section,
    // the comment, the second "a", the line without '=' and the entry under the repeated [1031]
    // header are all absent from the result. The header padded with blanks still reads as 1036.
    Load(QByteArray("Stray=\"before any section\"\n"
                    "[1031]\r"
                    "; a comment\n"
                    "A=\"first\"\r\n"
                    "a=\"second\"\r\n"
                    "no separator here\r\n"
                    "\r\n"
                    "  [ 1036 ]  \n"
                    "B=\"fr\"\n"
                    "[1031]\n"
                    "C=\"under a repeated header\"\n"
                    "[Resource Strings]\n"
                    "A=\"original\""));
    ASSERT_EQ(languages.Count(), 2);
    const TLocalizerDictionary& german = languages.GetItem(0).Dictionary();
    EXPECT_EQ(german.Count(), 1);
    EXPECT_EQ(german.GetValue(QStringLiteral("A")), QStringLiteral("first"));
    EXPECT_EQ(languages.GetItem(1).LocaleID(), 1036u);
    EXPECT_EQ(languages.GetItem(1).Dictionary().GetValue(QStringLiteral("B")),
              QStringLiteral("fr"));
    EXPECT_EQ(languages.CustomResStrings().GetValue(QStringLiteral("A")),
              QStringLiteral("original"));
}

TEST_F(LocalizerStorage, AnsiSectionsAreDecodedWithTheirLocalesCodePage) {
    // The originals are read in the code page of the language section before them.
    struct Case {
        QByteArray text;
        std::vector<QString> values;
        QString original;
    };
    // The same single bytes decode differently by section: 0xC4 among the originals reads "Ä"
    // after the German section and "Д" after the Ukrainian one. With no language before it, as in
    // the last case, it reads the same as after German.
    const QByteArray russian("[1049]\r\nK=\"\xCF\xF0\xE8\"\r\n\r\n");
    const QByteArray german("[1031]\r\nK=\"\xDC\"\r\n\r\n");
    const QByteArray ukrainian("[1058]\r\nK=\"\xB2\"\r\n\r\n");
    const QByteArray originals("[Resource Strings]\r\nK=\"\xC4\"\r\n\r\n");
    const Case cases[] = {
        {russian + german + originals,
         {QString::fromUtf8("При"), QString::fromUtf8("Ü")},
         QString::fromUtf8("Ä")},
        {russian + german + ukrainian + originals,
         {QString::fromUtf8("При"), QString::fromUtf8("Ü"), QString::fromUtf8("І")},
         QString::fromUtf8("Д")},
        {originals + russian, {QString::fromUtf8("При")}, QString::fromUtf8("Ä")},
    };
    for (const Case& c : cases) {
        TKestLanguages read;
        storage.LoadFromBytes(c.text, read);
        ASSERT_EQ(read.Count(), static_cast<int>(c.values.size()));
        for (int index = 0; index < read.Count(); ++index)
            EXPECT_EQ(read.GetItem(index).Dictionary().GetValue(QStringLiteral("K")),
                      c.values[static_cast<size_t>(index)]);
        EXPECT_EQ(read.CustomResStrings().GetValue(QStringLiteral("K")), c.original);
    }
}

TEST_F(LocalizerStorage, SectionNamesThatAreNotLocaleIdentifiersStopTheReading) {
    struct Case {
        const char* section;
        const char* message;
    };
    const Case cases[] = {
        {"resource strings", "'resource strings' is not a valid integer value"},
        {"German", "'German' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        TKestLanguages read;
        const QByteArray text = QByteArray("[1031]\r\nA=\"eins\"\r\n\r\n[") + c.section +
                                "]\r\nA=\"x\"\r\n\r\n[1036]\r\nA=\"un\"\r\n";
        try {
            storage.LoadFromBytes(text, read);
            ADD_FAILURE() << "no error for " << c.section;
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.message));
        }
        ASSERT_EQ(read.Count(), 2) << "the language before stays, the faulty one is appended";
        EXPECT_EQ(read.GetItem(0).Dictionary().GetValue(QStringLiteral("A")),
                  QStringLiteral("eins"));
        // The faulty section is appended with locale 0 and no entries before the error is thrown,
        // and nothing after it, including [1036], is read.
        EXPECT_EQ(read.GetItem(1).LocaleID(), 0u);
        EXPECT_EQ(read.GetItem(1).Dictionary().Count(), 0);
    }
}

TEST_F(LocalizerStorage, LocaleIdentifiersInOtherNotations) {
    // Both $ and 0x mark hex and a leading + is allowed: $407 is 1031 and 0x40C is 1036.
    Load(QByteArray("[$407]\nA=\"hex\"\n[0x40C]\nA=\"hex\"\n[+1040]\nA=\"sign\"\n"));
    ASSERT_EQ(languages.Count(), 3);
    EXPECT_EQ(languages.GetItem(0).LocaleID(), 1031u);
    EXPECT_EQ(languages.GetItem(1).LocaleID(), 1036u);
    EXPECT_EQ(languages.GetItem(2).LocaleID(), 1040u);
}

TEST_F(LocalizerStorage, ReadingAppendsFromTheCurrentStreamPosition) {
    QByteArray bytes("garbage[1031]\r\nA=\"x\"\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Seeking past the 7 bytes of "garbage" makes reading start at "[1031]". The language already
    // in the set keeps index 0, and the new one is appended at index 1.
    buffer.seek(7);
    languages.Add().SetLocaleID(1036);
    storage.LoadFromStream(buffer, languages);
    ASSERT_EQ(languages.Count(), 2);
    EXPECT_EQ(languages.GetItem(1).LocaleID(), 1031u);

    // A buffer that was never opened cannot be read and raises EStreamError.
    QBuffer closed;
    EXPECT_THROW(storage.LoadFromStream(closed, languages), EStreamError);
}

// ---- writing ----

TKestLanguages& Fill(TKestLanguages& ALanguages, const QList<std::pair<QString, QString>>& AValues,
                     std::uint32_t ALocale = 1031) {
    // Each call appends one language, but the originals are shared by the whole set, so a later
    // call overwrites an earlier call's originals for the same name with "orig " plus its own
    // value.
    TKestLanguage& language = ALanguages.Add();
    language.SetLocaleID(ALocale);
    for (const auto& [name, value] : AValues) {
        language.SetTranslation(name, value);
        ALanguages.SetCustomResStringOriginalValue(name, QStringLiteral("orig ") + value);
    }
    return ALanguages;
}

TEST_F(LocalizerStorage, WrittenBytesOfBothForms) {
    Fill(languages, {{"B", "Ä"}, {"A", "x\r\ny\\N"}});
    languages.Add().SetLocaleID(1036); // no translations: not written

    const QByteArray ansi = storage.SaveToBytes(languages, true);
    // Names are written sorted, so A comes before B. CRLF inside a value becomes " \n", and the
    // backslash before N is written as "\\" followed by a lowercase n. Ä is written as the single
    // byte C4.
    EXPECT_EQ(ansi, QByteArray("[1031]\r\n"
                               "A=\"x \\ny\\\\n\"\r\n"
                               "B=\"\xC4\"\r\n"
                               "\r\n"
                               "[Resource Strings]\r\n"
                               "A=\"orig x \\ny\\\\n\"\r\n"
                               "B=\"orig \xC4\"\r\n"
                               "\r\n"));

    const QByteArray unicode = storage.SaveToBytes(languages, false);
    // Reading the ANSI bytes as Latin-1 gives the expected UTF-16 text, because C4 is Ä in both.
    EXPECT_EQ(unicode, Utf16Le(QString::fromLatin1(ansi)));

    QByteArray target;
    QBuffer buffer(&target);
    buffer.open(QIODevice::WriteOnly);
    storage.SaveToStream(buffer, languages, true);
    EXPECT_EQ(target, ansi);

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // A buffer open only for reading cannot be written and raises EStreamError.
    EXPECT_THROW(storage.SaveToStream(readOnly, languages, true), EStreamError);
}

TEST_F(LocalizerStorage, WriteThenReadKeepsEveryValueInBothForms) {
    // The values test the quoting: inner quotes and '=', leading and trailing blanks, the literal
    // text "\n" with blanks around it, a trailing backslash, and '%' placeholders all have to
    // survive both forms.
    const QList<std::pair<QString, QString>> values = {
        {"Plain", "Hardware-Kanälen"},       {"Empty", ""},
        {"Break", "two\r\nlines"},           {"Path", "C:\\new\\file"},
        {"Quotes", "\"quoted\" and = sign"}, {"Blanks", "  padded  "},
        {"BlankEscape", "x \\n y"},          {"TrailingBackslash", "end\\"},
        {"Percent", "%d %s auf %d %s."},
    };
    for (bool ansi : {true, false}) {
        TKestLanguages written;
        Fill(written, values);
        TKestLanguages read;
        storage.LoadFromBytes(storage.SaveToBytes(written, ansi), read);
        ASSERT_EQ(read.Count(), 1) << "ansi=" << ansi;
        EXPECT_EQ(read.GetItem(0).LocaleID(), 1031u);
        EXPECT_EQ(read.GetItem(0).Dictionary(), written.GetItem(0).Dictionary()) << "ansi=" << ansi;
        EXPECT_EQ(read.CustomResStrings(), written.CustomResStrings()) << "ansi=" << ansi;
    }
}

TEST_F(LocalizerStorage, CapitalNAfterBackslashComesBackSmall) {
    for (bool ansi : {true, false}) {
        TKestLanguages written;
        Fill(written, {{"K", "C:\\New"}});
        TKestLanguages read;
        // The round trip turns a backslash followed by a capital N into one followed by a small n
        // in both forms, because the reader treats "\\N" like "\\n".
        storage.LoadFromBytes(storage.SaveToBytes(written, ansi), read);
        EXPECT_EQ(read.GetItem(0).Dictionary().GetValue(QStringLiteral("K")),
                  QStringLiteral("C:\\new"));
    }
}

TEST_F(LocalizerStorage, AnsiFormWritesEachLanguageInItsOwnCodePage) {
    TKestLanguages written;
    // The 1049 section comes first and the 1031 section second; each is written in its own
    // single-byte code page and read back into the same text.
    Fill(written, {{"K", "Привет"}}, 1049);
    Fill(written, {{"K", "Grüße"}}, 1031);
    const QByteArray ansi = storage.SaveToBytes(written, true);
    EXPECT_TRUE(ansi.contains("[1049]\r\nK=\"\xCF\xF0\xE8\xE2\xE5\xF2\"\r\n"));
    // The literal is split because 'e' is a hex digit and would otherwise join the \xDF escape.
    EXPECT_TRUE(ansi.contains("[1031]\r\nK=\"Gr\xFC\xDF"
                              "e\"\r\n"));

    TKestLanguages read;
    storage.LoadFromBytes(ansi, read);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.GetItem(0).Dictionary().GetValue(QStringLiteral("K")),
              QString::fromUtf8("Привет"));
    EXPECT_EQ(read.GetItem(1).Dictionary().GetValue(QStringLiteral("K")),
              QString::fromUtf8("Grüße"));
}

TEST_F(LocalizerStorage, LanguageWithoutTranslationsIsNeitherWrittenNorReadBack) {
    TKestLanguages written;
    written.Add().SetLocaleID(1031);
    written.SetCustomResStringOriginalValue(QStringLiteral("Main_On"), QStringLiteral("On"));
    const QByteArray ansi = storage.SaveToBytes(written, true);
    // A language without translations is left out entirely, so only the originals are written, and
    // reading them back gives no language.
    EXPECT_EQ(ansi, QByteArray("[Resource Strings]\r\nMain_On=\"On\"\r\n\r\n"));
    storage.LoadFromBytes(ansi, languages);
    EXPECT_EQ(languages.Count(), 0);
    EXPECT_EQ(languages.CustomResStrings().Count(), 1);

    TKestLanguages nothing;
    // An empty set writes nothing in the ANSI form, but the Unicode form still begins with its
    // byte-order mark.
    EXPECT_EQ(storage.SaveToBytes(nothing, true), QByteArray());
    EXPECT_EQ(storage.SaveToBytes(nothing, false), QByteArray("\xFF\xFE"));
}

} // namespace
