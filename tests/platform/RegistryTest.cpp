/*
 * Tests TRegistry, which serves registry keys and typed values from a text file in the platform's
 * registry export format, and the TRegistryFile parser behind it. File tests write raw bytes, open
 * a TRegistry on that path for one root, and compare the bytes afterwards. This shows that a write
 * keeps the file's encoding, line ends and untouched lines. Later sections cover typed reads and
 * writes, refusals for unusable paths, writes under a separate .lock file that never leave a torn
 * file, the environment variables that choose file locations, and the driver check.
 */
#include "platform/Registry.h"
#include "platform/RegistryDriverCheck.h"
#include "platform/RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The key path under the user root that most tests use; backslashes separate key names.
const QString SettingsKey = QStringLiteral("Software\\Kestwerk\\VORN Status Display\\3.0");

// Writes each UTF-16 code unit low byte first after the byte-order mark, so "A" becomes FF FE 41
// 00, and a character outside the basic plane comes out as its two surrogates.
QByteArray Utf16LEWithBom(const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT inside a void helper returns only from the helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file as the platform's registry editor exports it: UTF-16LE with a byte-order mark, CRLF,
// escaped backslashes and quotes, binary data wrapped onto continuation lines.
QString RealExport() {
    // Each backslash is escaped once for C++ and once more for the file. The LastFile value is
    // therefore C:\Users\Jörg\"quoted" name.txt. The Blob line ends in a backslash and continues
    // on the next, indented line.
    return QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kestwerk]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kestwerk\\VORN Status Display]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kestwerk\\VORN Status Display\\3.0]\r\n"
        "@=\"default text\"\r\n"
        "\"Language\"=dword:00000007\r\n"
        "\"UIStyle\"=\"Dark\"\r\n"
        "\"LastFile\"=\"C:\\\\Users\\\\Jörg\\\\\\\"quoted\\\" name.txt\"\r\n"
        "\"WindowLeft\"=hex:9a,99,99,99,99,99,d9,3f\r\n"
        "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
        "  17,18,19,1a,1b,1c,1d,1e,1f\r\n"
        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        "\r\n");
}

class RegistryTest : public ::testing::Test {
protected:
    // The temporary folder goes away with the fixture, so each test starts without a registry
    // file.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString FilePath(const QString& name = QStringLiteral("registry.reg")) const {
        return m_dir.filePath(name);
    }
    QTemporaryDir m_dir;
};

// ---------------------------------------------------------------- the file format

TEST_F(RegistryTest, RealExportReadsAsItIs) {
    WriteAll(FilePath(), Utf16LEWithBom(RealExport()));
    // A TRegistry is bound to one root and one file path when it is constructed.
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey)) << reg.LastError().toStdString();
    // An empty value name reads the key's default value, written as @ in the file.
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default text"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Language")), 7);
    // Value names match without regard to case: uistyle finds UIStyle.
    EXPECT_EQ(reg.ReadString(QStringLiteral("uistyle")), QStringLiteral("Dark"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastFile")),
              QStringLiteral("C:\\Users\\Jörg\\\"quoted\" name.txt"));
    // value_or(-1) turns an absent result into a number that cannot match 0.4.
    EXPECT_DOUBLE_EQ(reg.ReadFloat(QStringLiteral("WindowLeft")).value_or(-1), 0.4);
    QByteArray blob;
    for (char c = 0; c < 32; ++c)
        blob.append(c);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), blob);
    // ReadString also accepts the hex(2) type, whose bytes are UTF-16LE text with a closing zero
    // that the result leaves out.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Expand")), QStringLiteral("%A%"));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("Big")));
    // An export taken as it is must produce no parse issues.
    EXPECT_TRUE(TRegistryFile::Parse(ReadAll(FilePath())).Issues().empty());
}

TEST_F(RegistryTest, RewriteKeepsEncodingLineEndsAndEveryValue) {
    const QByteArray original = Utf16LEWithBom(RealExport());
    WriteAll(FilePath(), original);
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    // With false as the second argument OpenKey does not create the key, so it must already exist.
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("WindowState"), 2));

    const QByteArray rewritten = ReadAll(FilePath());
    EXPECT_TRUE(rewritten.startsWith("\xFF\xFE"));
    const TRegistryFile before = TRegistryFile::Parse(original);
    const TRegistryFile after = TRegistryFile::Parse(rewritten);
    ASSERT_EQ(after.Keys().size(), before.Keys().size());
    for (std::size_t i = 0; i < before.Keys().size(); ++i) {
        std::vector<TRegistryValue> expected = before.Keys()[i].Values;
        // Index 2 is the third section, the settings key; the new value is expected after its
        // existing values.
        if (i == 2)
            expected.push_back(TRegistryValue::FromDword(QStringLiteral("WindowState"), 2));
        EXPECT_EQ(after.Keys()[i].Values, expected) << i;
    }
    // Skips the two byte-order mark bytes and reads the rest as UTF-16 code units.
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(rewritten.constData() + 2), (rewritten.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("\"Language\"=dword:00000007\r\n")));
    // No LF without a CR in front of it, so every line end, old or added, is CRLF.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
}

TEST_F(RegistryTest, MalformedLinesAreReportedAndSurviveARewrite) {
    struct Case {
        const char* line;
    };
    const Case cases[] = {
        {"\"Bad1\"=dword:123456789"},
        {"\"Bad2\"=dword:xyz"},
        {"\"Bad3\"=hex:1,zz"},
        {"\"Bad4\"=hex(q):00"},
        {"\"Bad5\"=\"unterminated"},
        {"\"Bad6\"=strange"},
        {"\"Bad7\" no equals"},
        {"\"Bad8"},
        {"garbage line"},
        {"[HKEY_CURRENT_USER\\Broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QByteArray contents =
            QByteArray("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\") +
            SettingsKey.toUtf8() + "]\n\"Good\"=dword:00000001\n" + c.line + "\n\"After\"=\"ok\"\n";
        WriteAll(FilePath(), contents);
        // The parser reports the bad line as an issue but goes on, so values before and after it
        // still read.
        EXPECT_FALSE(TRegistryFile::Parse(contents).Issues().empty());

        TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
        ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Good")), 1);
        EXPECT_EQ(reg.ReadString(QStringLiteral("After")), QStringLiteral("ok"));
        ASSERT_TRUE(reg.WriteInteger(QStringLiteral("New"), 5));
        // The rewrite keeps the malformed line as it was instead of dropping it.
        EXPECT_TRUE(ReadAll(FilePath()).contains(c.line)) << ReadAll(FilePath()).toStdString();
    }
}

TEST_F(RegistryTest, DeletionLinesRemoveKeysAndValues) {
    const QByteArray contents = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_CURRENT_USER\\A\\B]\n\"x\"=dword:1\n\"y\"=\"y\"\n"
                                "[HKEY_CURRENT_USER\\A\\B]\n\"y\"=-\n"
                                "[HKEY_CURRENT_USER\\Gone\\Sub]\n\"z\"=dword:2\n"
                                "[-HKEY_CURRENT_USER\\Gone]\n";
    // A later section for the same key merges into it, =- deletes a value, and [-...] deletes a
    // key with its subkeys. Key paths and value names compare without regard to case, HKCU
    // abbreviates HKEY_CURRENT_USER, and a parent of an existing key counts as existing.
    const TRegistryFile file = TRegistryFile::Parse(contents);
    EXPECT_NE(file.FindValue(QStringLiteral("HKCU\\a\\b"), QStringLiteral("X")), nullptr);
    EXPECT_EQ(file.FindValue(QStringLiteral("HKCU\\A\\B"), QStringLiteral("y")), nullptr);
    EXPECT_FALSE(file.KeyExists(QStringLiteral("HKEY_CURRENT_USER\\Gone")));
    EXPECT_TRUE(file.KeyExists(QStringLiteral("HKEY_CURRENT_USER\\A")));
}

TEST_F(RegistryTest, AFileWithoutTheHeaderIsNeverOverwritten) {
    const QByteArray notRegistry = "these are someone's notes\n[HKEY_CURRENT_USER\\X]\n";
    WriteAll(FilePath(), notRegistry);
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    // Without the header line the file is not treated as a registry, so even a creating open fails
    // and leaves the bytes alone.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Y"), true));
    EXPECT_FALSE(reg.LastError().isEmpty());
    EXPECT_EQ(ReadAll(FilePath()), notRegistry);
}

TEST_F(RegistryTest, AWriteKeepsTheBytesOfEveryLineItDidNotChange) {
    const QByteArray key = "[HKEY_CURRENT_USER\\" + SettingsKey.toUtf8() + "]";
    // The first case still reads as UTF-8 although one line elsewhere is not valid UTF-8. The
    // REGEDIT4 case is decoded through an ANSI code page and keeps CRLF. Where the last line lacks
    // its end, the write first ends it with an LF.
    struct Case {
        const char* what;
        QByteArray head;    // the file up to the end of the settings section
        QByteArray tail;    // what follows it
        QByteArray added;   // the line the write adds at the end of the section
        QString city;       // how "City" reads before and after
    } cases[] = {
        {"UTF-8 file with one ANSI line elsewhere",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Other]\n"
         "\"Old\"=\"Stra\xDF" "e\"\n\n" + key + "\n\"City\"=\"Z\xC3\xBCrich\"\n",
         "\n", "\"Language\"=dword:00000007\n", QStringLiteral("Zürich")},
        {"REGEDIT4 file in ANSI",
         "REGEDIT4\r\n\r\n" + key + "\r\n\"City\"=\"Z\xFCrich\"\r\n", "\r\n",
         "\"Language\"=dword:00000007\r\n", QStringLiteral("Zürich")},
        {"odd spellings, comments and unknown lines",
         "Windows Registry Editor Version 5.00\n; written by hand\n" + key +
             "\n  \"City\" = \"Bern\"   \n\"N\"=DWORD:1\n\"B\"=hex:0A,0b\n??? kept\n",
         "\n\n[HKEY_CURRENT_USER\\Later]\n\"X\"=\"y\"\n", "\"Language\"=dword:00000007\n",
         QStringLiteral("Bern")},
        {"last line without its line end", "Windows Registry Editor Version 5.00\n\n" + key +
             "\n\"City\"=\"Z\xC3\xBCrich\"", "", "\n\"Language\"=dword:00000007\n",
         QStringLiteral("Zürich")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each file is head plus tail, split at the end of the settings section; the write must
        // insert exactly the added line there and keep both parts byte for byte.
        WriteAll(FilePath(), c.head + c.tail);
        TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
        ASSERT_TRUE(reg.OpenKey(SettingsKey, false)) << reg.LastError().toStdString();
        EXPECT_EQ(reg.ReadString(QStringLiteral("City")), c.city);
        ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Language"), 7));
        EXPECT_EQ(ReadAll(FilePath()), c.head + c.added + c.tail);
        // A second TRegistry reads the file afresh, so the values are checked as they stand on
        // disk.
        TRegistry again(TRegistryRoot::CurrentUser, FilePath());
        ASSERT_TRUE(again.OpenKeyReadOnly(SettingsKey));
        EXPECT_EQ(again.ReadString(QStringLiteral("City")), c.city);
        EXPECT_EQ(again.ReadInteger(QStringLiteral("Language")), 7);
    }

    // Changing and deleting values touch their own lines only; a UTF-16 file stays UTF-16.
    const QByteArray original = Utf16LEWithBom(RealExport());
    WriteAll(FilePath(), original);
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("UIStyle"), QStringLiteral("Light")));
    ASSERT_TRUE(reg.DeleteValue(QStringLiteral("Big")));
    QString expected = RealExport();
    // The expected file is the export with only those two lines changed, encoded the same way.
    expected.replace(QStringLiteral("\"UIStyle\"=\"Dark\""), QStringLiteral("\"UIStyle\"=\"Light\""));
    expected.remove(QStringLiteral("\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"));
    EXPECT_EQ(ReadAll(FilePath()), Utf16LEWithBom(expected));
}

TEST_F(RegistryTest, DeletingAKeyTakesOutItsSectionsAndNothingElse) {
    const QByteArray header = "Windows Registry Editor Version 5.00\r\n\r\n";
    const QByteArray other = "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"Kept\"=dword:00000007\r\n\r\n";
    const QByteArray driver =
        "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb]\r\n"
        "\"Start\"=dword:00000003\r\n; a comment of the key\r\n\r\n";
    const QByteArray subkey =
        "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb\\Params]\r\n"
        "\"X\"=\"y\"\r\n\r\n";
    const QByteArray sibling =
        "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb2]\r\n\r\n";
    const struct {
        const char* what;
        QByteArray before, after;
    } cases[] = {
        {"between other keys", header + other + driver + sibling, header + other + sibling},
        // As added at the end of a file whose last line was a value: the blank line goes too.
        {"with a subkey, last in the file", header + other + driver + subkey,
         header + other.chopped(2)},
        {"alone", header + driver, header},
        {"absent", header + other, header + other},
    };
    // DeleteKey removes the key's section and its subkeys' sections, with their comments and blank
    // lines. It keeps a sibling whose name merely begins the same way, and succeeds without change
    // when the key is absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(FilePath(), c.before);
        TRegistry reg(TRegistryRoot::LocalMachine, FilePath());
        ASSERT_TRUE(reg.DeleteKey(DriverServiceKey)) << reg.LastError().toStdString();
        EXPECT_EQ(ReadAll(FilePath()), c.after);
        EXPECT_FALSE(reg.KeyExists(DriverServiceKey));
    }
    // A file that is not a registry file stays as it is.
    WriteAll(FilePath(), "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb]\n");
    TRegistry reg(TRegistryRoot::LocalMachine, FilePath());
    // Without the header line DeleteKey refuses, and the file stays as written.
    EXPECT_FALSE(reg.DeleteKey(DriverServiceKey));
}

// ---------------------------------------------------------------- typed values

TEST_F(RegistryTest, ValuesOfAllTypesRoundTripThroughTheFile) {
    // 300 bytes spread over many byte values, enough for a long hex line; i * 7 wraps around in
    // char.
    QByteArray longBinary;
    for (int i = 0; i < 300; ++i)
        longBinary.append(static_cast<char>(i * 7));
    // Characters that mean something in the file syntax, plus non-ASCII text, all have to survive
    // quoting.
    const QString awkward = QStringLiteral("C:\\dir\\\"x\" = [y] ; ümlaut ✓");
    {
        // Scoped so the writer is gone before a fresh TRegistry reads the file back; no file
        // exists yet, so the creating OpenKey has to make one.
        TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true)) << reg.LastError().toStdString();
        EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Zero"), 0));
        EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Negative"), -2));
        EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Max"), 0x7FFFFFFF));
        EXPECT_TRUE(reg.WriteString(QStringLiteral("Empty"), QString()));
        EXPECT_TRUE(reg.WriteString(QStringLiteral("Awkward"), awkward));
        EXPECT_TRUE(reg.WriteString(QStringLiteral("Lines"), QStringLiteral("a\r\nb")));
        EXPECT_TRUE(reg.WriteBinaryData(QStringLiteral("NoBytes"), QByteArray()));
        EXPECT_TRUE(reg.WriteBinaryData(QStringLiteral("Long"), longBinary));
        EXPECT_TRUE(reg.WriteFloat(QStringLiteral("Fraction"), -0.125));
        EXPECT_TRUE(reg.WriteString(QString(), QStringLiteral("default")));
    }
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    // The upper-cased path still opens the key, since key paths match without regard to case.
    ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey.toUpper()));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Zero")), 0);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Negative")), -2);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Max")), 0x7FFFFFFF);
    // An empty string reads back as present and empty.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Empty")), QString());
    EXPECT_EQ(reg.ReadString(QStringLiteral("Awkward")), awkward);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Lines")), QStringLiteral("a\r\nb"));
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("NoBytes")), QByteArray());
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Long")), longBinary);
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Fraction")), -0.125);
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Missing")));
    EXPECT_TRUE(TRegistryFile::Parse(ReadAll(FilePath())).Issues().empty());
}

// A value reads only through the accessor for its type and size; every mismatch gives an absent
// result instead of a converted value.
TEST_F(RegistryTest, WrongTypedOrSizedValuesReadAsAbsent) {
    WriteAll(FilePath(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n"
                         "\"Text\"=\"7\"\n"
                         "\"Number\"=dword:00000007\n"
                         "\"ShortDword\"=hex(4):07,00\n"
                         "\"SevenBytes\"=hex:00,00,00,00,00,00,f0\n"
                         "\"OddString\"=hex(1):41,00,42\n"
                         "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n");
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("K")));
    EXPECT_FALSE(reg.ReadInteger(QStringLiteral("Text")));
    EXPECT_FALSE(reg.ReadString(QStringLiteral("Number")));
    EXPECT_FALSE(reg.ReadFloat(QStringLiteral("Number")));
    EXPECT_FALSE(reg.ReadBinaryData(QStringLiteral("Text")));
    EXPECT_FALSE(reg.ReadInteger(QStringLiteral("ShortDword")));
    // SevenBytes is binary but not eight bytes long, so it is no float, yet it still reads as
    // binary data.
    EXPECT_FALSE(reg.ReadFloat(QStringLiteral("SevenBytes")));
    EXPECT_FALSE(reg.ReadString(QStringLiteral("OddString")));
    EXPECT_FALSE(reg.ReadInteger(QStringLiteral("Qword")));
    // A qword is neither a 32-bit integer nor a float, even though it is eight bytes long.
    EXPECT_FALSE(reg.ReadFloat(QStringLiteral("Qword")));
    EXPECT_TRUE(reg.ReadBinaryData(QStringLiteral("SevenBytes")));
}

TEST_F(RegistryTest, RootsAreSeparateAndKeysMustBeOpened) {
    WriteAll(FilePath(), "Windows Registry Editor Version 5.00\n\n"
                         "[HKEY_CURRENT_USER\\Shared]\n\"Who\"=\"user\"\n");
    // A TRegistry for the machine root does not see user-root keys in the same file, and opening a
    // missing key without creating it fails.
    TRegistry machine(TRegistryRoot::LocalMachine, FilePath());
    EXPECT_FALSE(machine.KeyExists(QStringLiteral("Shared")));
    EXPECT_FALSE(machine.OpenKeyReadOnly(QStringLiteral("Shared")));
    EXPECT_FALSE(machine.OpenKey(QStringLiteral("Other"), false));
    EXPECT_FALSE(machine.WriteString(QStringLiteral("Who"), QStringLiteral("machine")));

    TRegistry user(TRegistryRoot::CurrentUser, FilePath());
    // A leading backslash and different case are accepted in the key path.
    ASSERT_TRUE(user.OpenKeyReadOnly(QStringLiteral("\\shared")));
    EXPECT_EQ(user.ReadString(QStringLiteral("Who")), QStringLiteral("user"));
    // A key opened read-only refuses writes.
    EXPECT_FALSE(user.WriteString(QStringLiteral("Who"), QStringLiteral("changed")));
    user.CloseKey();
    // After CloseKey no key is open, so reads give nothing.
    EXPECT_FALSE(user.ReadString(QStringLiteral("Who")));
}

TEST_F(RegistryTest, LocationsThatCannotHoldAFileRefuseWriting) {
    WriteAll(FilePath(QStringLiteral("plain")), "x");
    ASSERT_TRUE(QDir().mkdir(FilePath(QStringLiteral("folder.reg"))));
    for (const QString& path :
         {FilePath(QStringLiteral("plain/registry.reg")), FilePath(QStringLiteral("folder.reg"))}) {
        SCOPED_TRACE(path.toStdString());
        TRegistry reg(TRegistryRoot::CurrentUser, path);
        EXPECT_FALSE(reg.OpenKey(SettingsKey, true));
        EXPECT_FALSE(reg.LastError().isEmpty());
        EXPECT_FALSE(reg.WriteInteger(QStringLiteral("Language"), 7));
    }
    EXPECT_EQ(ReadAll(FilePath(QStringLiteral("plain"))), QByteArray("x"));
}

// ---------------------------------------------------------------- safe writes

TEST_F(RegistryTest, AFailingWriteLeavesTheOldFile) {
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("UIStyle"), QStringLiteral("Light")));
    const QByteArray before = ReadAll(FilePath());

    // Cap the size a file may grow to, so that writing the large value fails part-way.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so exceeding the cap makes the write call fail with an error instead of
    // killing the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = saved;
    // 4096 bytes is far below the file plus the 100000-byte value, so the write fails part-way.
    capped.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    const bool written = reg.WriteBinaryData(QStringLiteral("Huge"), QByteArray(100000, 'x'));
    // Limit and handler are restored before any assertion, because a failed ASSERT would return
    // early with the cap still set.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(reg.LastError().isEmpty());
    // The file is unchanged and only registry.reg remains in the folder: the failed write neither
    // truncated the file nor left a partial copy behind.
    EXPECT_EQ(ReadAll(FilePath()), before);
    TRegistry again(TRegistryRoot::CurrentUser, FilePath());
    ASSERT_TRUE(again.OpenKeyReadOnly(SettingsKey));
    EXPECT_EQ(again.ReadString(QStringLiteral("UIStyle")), QStringLiteral("Light"));
    EXPECT_FALSE(again.ValueExists(QStringLiteral("Huge")));
    const QStringList leftovers = QDir(m_dir.path()).entryList(QDir::Files);
    EXPECT_EQ(leftovers, QStringList{QStringLiteral("registry.reg")});
}

TEST_F(RegistryTest, ASecondWriterIsRefusedWhileTheLockIsHeld) {
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Language"), 9));
    const QByteArray before = ReadAll(FilePath());
    {
        // flock locks belong to the open file description, so this second open in the same process
        // conflicts just as another process would.
        const QByteArray lockPath = QFile::encodeName(FilePath() + QStringLiteral(".lock"));
        const int other = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        // A 50 ms wait makes the refused write fail quickly, with an error naming the lock.
        reg.SetLockTimeout(50);
        EXPECT_FALSE(reg.WriteInteger(QStringLiteral("Language"), 7));
        EXPECT_TRUE(reg.LastError().contains(QStringLiteral("locked")));
        EXPECT_EQ(ReadAll(FilePath()), before);
        ::close(other);
    }
    // Closing the other descriptor released its lock, so the write goes through.
    EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Language"), 7));
}

// Writers killed at any moment - while locking, writing or replacing the file - leave neither a
// lock that holds others up nor a file besides the registry, and never a torn file.
TEST_F(RegistryTest, WritersKilledAtAnyMomentLeaveNoLockAndNoFiles) {
    // A stale empty lock file must neither block writes nor stay behind: the final check expects
    // it to be gone.
    WriteAll(FilePath(QStringLiteral("registry.reg.lock")), QByteArray()); // an old, empty lock
    const QByteArray big(100000, 'x');
    // A fixed seed makes the kill times repeat from run to run.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child writes new values until SIGKILL ends it; _exit on failure skips the parent's
        // destructors and the test framework's cleanup.
        if (writer == 0) {
            TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
            if (!reg.OpenKey(SettingsKey, true))
                ::_exit(1);
            for (int i = 0;; ++i)
                reg.WriteBinaryData(QStringLiteral("Big"), big + QByteArray::number(i));
        }
        // A random delay of up to 20 ms lands the kill at varying points of a write.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(writer, SIGKILL);
        ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    }
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    // Timeout 0: if a killed child had left a lock held, this write would fail at once.
    reg.SetLockTimeout(0);
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true)) << reg.LastError().toStdString();
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Language"), 7)) << reg.LastError().toStdString();
    EXPECT_TRUE(TRegistryFile::Parse(ReadAll(FilePath())).Issues().empty());
    // Hidden and System entries are listed too, so a leftover temporary or lock file would show.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("registry.reg")});
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoValue) {
    constexpr int ValuesPerWriter = 25;
    auto writer = [&](const QString& prefix) {
        TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
        // Each writer waits up to a minute for the lock; both sets of values can only survive if
        // each write starts from the file as the other thread last left it.
        reg.SetLockTimeout(60000);
        if (!reg.OpenKey(SettingsKey, true))
            return;
        for (int i = 0; i < ValuesPerWriter; ++i)
            reg.WriteInteger(prefix + QString::number(i), i);
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    TRegistry reg(TRegistryRoot::CurrentUser, FilePath());
    ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
    for (int i = 0; i < ValuesPerWriter; ++i) {
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("a%1").arg(i)), i);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("b%1").arg(i)), i);
    }
}

TEST_F(RegistryTest, OnlyRegularFilesOfABoundedSizeAreRead) {
    const QString fifo = FilePath(QStringLiteral("fifo.reg"));
    // Opening a FIFO for reading blocks until a writer appears, so it has to be rejected by its
    // type before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = FilePath(QStringLiteral("zero.reg"));
    // A symbolic link to /dev/zero, which would read without end; the link is followed and the
    // target is a device, not a regular file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString folder = FilePath(QStringLiteral("folder.reg"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString huge = FilePath(QStringLiteral("huge.reg"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Windows Registry Editor Version 5.00\n");
        // resize pads the file with zero bytes past MaxRegistryFileSize while the header stays
        // valid, so only the size check can refuse it.
        ASSERT_TRUE(file.resize(MaxRegistryFileSize + 1));
    }
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file"},
        {device, "not a regular file"},
        {folder, "not a regular file"},
        {huge, "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TRegistry reg(TRegistryRoot::CurrentUser, c.path);
        EXPECT_FALSE(reg.OpenKeyReadOnly(SettingsKey));
        EXPECT_TRUE(reg.LastError().contains(QLatin1String(c.reason)))
            << reg.LastError().toStdString();
        // A creating open refuses these paths as well.
        EXPECT_FALSE(reg.OpenKey(SettingsKey, true));
    }
}

// ---------------------------------------------------------------- locations and the driver

class ScopedEnv {
public:
    // Records whether the variable existed, so the destructor can unset it instead of leaving it
    // empty.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)) {
        m_had = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had = false;
};

TEST_F(RegistryTest, FileLocationsFollowTheEnvironment) {
    {
        ScopedEnv user("KEST_USER_REGISTRY", FilePath(QStringLiteral("u.reg")).toLocal8Bit());
        ScopedEnv machine("KEST_MACHINE_REGISTRY", FilePath(QStringLiteral("m.reg")).toLocal8Bit());
        EXPECT_EQ(RegistryFilePath(TRegistryRoot::CurrentUser), FilePath(QStringLiteral("u.reg")));
        EXPECT_EQ(RegistryFilePath(TRegistryRoot::LocalMachine), FilePath(QStringLiteral("m.reg")));
    }
    // An empty value is put rather than unset; the paths expected below show that an empty
    // variable counts as not set.
    ScopedEnv unsetUser("KEST_USER_REGISTRY", QByteArray());
    ScopedEnv unsetMachine("KEST_MACHINE_REGISTRY", QByteArray());
    // With no override, the user file is placed in a fixed subfolder of XDG_CONFIG_HOME and the
    // machine file under /etc.
    ScopedEnv config("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    EXPECT_EQ(RegistryFilePath(TRegistryRoot::CurrentUser),
              m_dir.path() + QStringLiteral("/kestwerk/registry.reg"));
    EXPECT_EQ(RegistryFilePath(TRegistryRoot::LocalMachine),
              QStringLiteral("/etc/kestwerk/registry.reg"));

    TRegistry reg(TRegistryRoot::CurrentUser); // creates the missing folder on first write
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true)) << reg.LastError().toStdString();
    EXPECT_TRUE(reg.WriteString(QStringLiteral("UIStyle"), QStringLiteral("Dark")));
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/kestwerk/registry.reg")));
}

TEST_F(RegistryTest, DriverCheckLooksForTheServiceKeyInTheMachineRoot) {
    struct Case {
        const char* name;
        QByteArray contents; // empty: no file at all
        bool installed;
    };
    const Case cases[] = {
        {"no file", {}, false},
        {"key present",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\vorn_usb]\r\n\"Start\"=dword:"
         "3\r\n",
         true},
        {"only a subkey",
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb\\Enum]\n",
         true},
        {"other service",
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb2]\n",
         false},
        {"user root only",
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_CURRENT_USER\\System\\CurrentControlSet\\Services\\vorn_usb]\n",
         false},
        {"deleted again",
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb]\n"
         "[-HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services]\n",
         false},
    };
    const QString path = FilePath(QStringLiteral("machine.reg"));
    ScopedEnv machine("KEST_MACHINE_REGISTRY", path.toLocal8Bit());
    // Installed means the service key or a subkey under it exists in the machine root, matched
    // without regard to case. A later deletion line cancels it, and a sibling or the same path in
    // the user root does not count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the previous case; removing a missing file simply fails.
        QFile::remove(path);
        if (!c.contents.isEmpty())
            WriteAll(path, c.contents);
        EXPECT_EQ(IsDriverInstalled(), c.installed);
    }
    // A path that cannot be read as a file counts as a missing driver, and stderr says why.
    ASSERT_TRUE(QFile::remove(path));
    // A FIFO at the path cannot be read as a file, so IsDriverInstalled answers false and prints
    // the reason and the path to stderr.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(IsDriverInstalled());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
    EXPECT_NE(said.find(path.toStdString()), std::string::npos) << said;
}

} // namespace
