#include "utils/KestFileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kStamped = QStringLiteral("/proc/self/exe"); // stamped 3.0.1.5 by the build
const QString kUnstamped = QStringLiteral("/bin/true");

// QFile flushes and closes when it goes out of scope on return, so the bytes are on disk before
// the caller uses the path. EXPECT is used because ASSERT cannot appear in a function that returns
// a value.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(KestFileUtils, VersionForms) {
    int a = 7, b = 7, c = 7, d = 7;
    EXPECT_TRUE(TKestFileUtils::GetVersion(kStamped, a, b, c, d));
    EXPECT_EQ(QList<int>({a, b, c, d}), QList<int>({3, 0, 1, 5}));
    a = b = c = d = 7;
    EXPECT_FALSE(TKestFileUtils::GetVersion(kUnstamped, a, b, c, d));
    // On failure the int form leaves its outputs as they were, while the TFileVersion form resets
    // the version to an invalid one shown as "?".
    EXPECT_EQ(QList<int>({a, b, c, d}), QList<int>({7, 7, 7, 7}));

    TFileVersion version;
    EXPECT_TRUE(TKestFileUtils::GetVersion(kStamped, version));
    EXPECT_EQ(version.AsString(), "3.0.1.5");
    EXPECT_FALSE(TKestFileUtils::GetVersion(kUnstamped, version));
    EXPECT_EQ(version.AsString(), "?");

    EXPECT_EQ(TKestFileUtils::GetVersion(kStamped, 3), QStringLiteral("3.0.1"));
    EXPECT_EQ(TKestFileUtils::GetVersion(kUnstamped, 4), QString());
}

TEST(KestFileUtils, VersionIntoAFormat) {
    struct TCase {
        QString File;
        QString Format;
        QString Expected;
    };
    // The build number is padded to three digits, so 5 becomes 005. Width and precision act on the
    // whole string as in printf, so %-10.3s keeps "3.0" and pads it to 10. %0:s names the only
    // argument by index, so it may repeat. An empty Expected marks a case that must throw.
    const TCase cases[] = {
        {kStamped, "%s", "3.0.1.005"},
        {kStamped, "Version %s (100%%)", "Version 3.0.1.005 (100%)"},
        {kStamped, "[%12s][%-4.3s]", ""}, // a second text placeholder has no argument
        {kStamped, "[%12s]", "[   3.0.1.005]"},
        {kStamped, "[%-10.3s]", "[3.0       ]"},
        {kStamped, "[%0:s|%0:s]", "[3.0.1.005|3.0.1.005]"},
        {kStamped, "no placeholder", "no placeholder"},
        {kUnstamped, "v%s", "v---"},
    };
    for (const TCase& c : cases) {
        if (c.Expected.isEmpty())
            EXPECT_THROW(TKestFileUtils::GetVersion(c.File, c.Format), TFormatError) << c.Format.toStdString();
        else
            EXPECT_EQ(TKestFileUtils::GetVersion(c.File, c.Format), c.Expected);
    }
    // Non-text conversions, a lone percent sign, an index past the single argument and a missing
    // conversion letter all throw.
    for (const char* bad : {"%d", "%x", "%", "%1:s", "%5"})
        EXPECT_THROW(TKestFileUtils::GetVersion(kStamped, QString::fromLatin1(bad)), TFormatError)
            << bad;
}

TEST(KestFileUtils, Copyright) {
    EXPECT_EQ(TKestFileUtils::GetCopyright(kStamped), QString::fromUtf8(" \u00A9 2026 Test"));
    EXPECT_EQ(TKestFileUtils::GetCopyright(kUnstamped), QString());
    EXPECT_EQ(TKestFileUtils::GetCopyright(QStringLiteral("/nonexistent")), QString());
}

TEST(KestFileUtils, SizeDateDigestAndReadOnly) {
    QTemporaryDir dir;
    const QString empty = WriteFile(dir, "empty", {});
    const QString abc = WriteFile(dir, "abc", "abc");
    const QString missing = dir.filePath("missing");

    qint32 size = -1;
    // An empty file counts as a failure even though size is set to 0, and a missing file does the
    // same. The MD5 of an empty file still succeeds.
    EXPECT_FALSE(TKestFileUtils::SizeOf(empty, size));
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(TKestFileUtils::SizeOf(abc, size));
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(TKestFileUtils::SizeOf(missing, size));
    EXPECT_EQ(size, 0);

    QString hash = "x";
    EXPECT_TRUE(TKestFileUtils::MD5HashOf(abc, hash));
    EXPECT_EQ(hash, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(TKestFileUtils::MD5HashOf(empty, hash));
    EXPECT_EQ(hash, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(TKestFileUtils::MD5HashOf(missing, hash));
    EXPECT_EQ(hash, QString());

    QDateTime date = QDateTime::currentDateTime();
    EXPECT_FALSE(TKestFileUtils::DateOf(missing, date));
    EXPECT_TRUE(date.isNull());
    EXPECT_TRUE(TKestFileUtils::DateOf(abc, date));
    EXPECT_LE(qAbs(date.secsTo(QDateTime::currentDateTime())), 3600);
    EXPECT_EQ(date.timeSpec(), Qt::LocalTime);

    EXPECT_FALSE(TKestFileUtils::IsReadOnly(abc));
    // Removing every write bit makes the file read-only; a missing file is not reported as
    // read-only.
    QFile::setPermissions(abc, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_TRUE(TKestFileUtils::IsReadOnly(abc));
    EXPECT_FALSE(TKestFileUtils::IsReadOnly(missing));
}
