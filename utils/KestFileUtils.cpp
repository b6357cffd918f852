/*
 * Answers questions about a file on disk through Qt and POSIX calls. Every version answer goes
 * through VersionOf, which hands the file name, in the file system's encoding, to
 * TFileVersion::Create. For the formatted version, FormatWithOneText puts the text into the
 * caller's format; it is a small reader of printf-style text placeholders that throws TFormatError
 * for anything else. Each of the other methods resets its output first and reports success through
 * its return value.
 */
#include "utils/KestFileUtils.h"

#include "utils/ProgramVersion.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// QFile::encodeName gives the local 8-bit encoding used for file system paths.
std::string NativeName(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

TFileVersion VersionOf(const QString& fileName) { return TFileVersion::Create(NativeName(fileName)); }

[[noreturn]] void RaiseFormatError(const QString& format) {
    throw TFormatError("Format '" + format.toStdString() + "' invalid or incompatible with argument");
}

// Puts one text into a format of the platform's kind: "%%" is a percent sign, and a
// placeholder "%[index:][-][width][.precision]s" takes the text (index 0 only, once). Any
// other placeholder does not take a text and is an error.
QString FormatWithOneText(const QString& format, const QString& text) {
    QString result;
    bool textUsed = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            result += format[i];
            continue;
        }
        // "%%" copies one percent sign; a '%' as the last character leaves i past the end and so
        // raises the error below.
        if (++i < format.size() && format[i] == u'%') {
            result += u'%';
            continue;
        }
        auto readNumber = [&](int& value) {
            bool any = false;
            value = 0;
            while (i < format.size() && format[i].isDigit()) {
                // Capped at 100000 so that a long run of digits cannot overflow int.
                value = std::min(value * 10 + format[i].digitValue(), 100000);
                any = true;
                ++i;
            }
            return any;
        };
        int number = 0;
        int index = -1;
        const qsizetype start = i;
        // Digits count as an index only when a ':' follows; otherwise i goes back so that they are
        // read again as the width. So "%5s" has width 5, while "%0:5s" has index 0 and width 5.
        if (readNumber(number) && i < format.size() && format[i] == u':')
            index = number, ++i;
        else
            i = start;
        const bool leftAlign = i < format.size() && format[i] == u'-';
        if (leftAlign)
            ++i;
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (i < format.size() && format[i] == u'.') {
            ++i;
            readNumber(precision);
        }
        // Only 's' or 'S' is accepted. An index above 0, or a second placeholder without an index,
        // raises; a placeholder with "0:" may repeat the text, as in "%0:s-%0:s".
        if (i >= format.size() || format[i].toLower() != u's' || (index > 0) ||
            (index < 0 && textUsed))
            RaiseFormatError(format);
        textUsed = true;
        QString piece = precision >= 0 ? text.left(precision) : text;
        result += leftAlign ? piece.leftJustified(width) : piece.rightJustified(width);
    }
    return result;
}

} // namespace

bool TKestFileUtils::IsReadOnly(const QString& FileName) {
    struct stat info {};
    if (::stat(NativeName(FileName).c_str(), &info) != 0)
        return false;
    // Read-only means no write bit for user, group or others; when stat fails, as for a missing
    // file, the answer is false.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool TKestFileUtils::GetVersion(const QString& FileName, int& Main, int& Sub, int& Revision,
                                int& Build) {
    const TFileVersion version = VersionOf(FileName);
    if (!version.m_isValid)
        return false;
    Main = version.m_major;
    Sub = version.m_minor;
    Revision = version.m_revision;
    Build = version.m_build;
    return true;
}

bool TKestFileUtils::GetVersion(const QString& FileName, TFileVersion& Version) {
    Version = VersionOf(FileName);
    return Version.m_isValid;
}

QString TKestFileUtils::GetVersion(const QString& FileName, int Numbers) {
    const TFileVersion version = VersionOf(FileName);
    return version.m_isValid ? QString::fromStdString(version.AsString(Numbers)) : QString();
}

QString TKestFileUtils::GetVersion(const QString& FileName, const QString& VersionFormat) {
    const TFileVersion v = VersionOf(FileName);
    const QString text = v.m_isValid ? QString::asprintf("%d.%d.%d.%.3d", v.m_major, v.m_minor,
                                                         v.m_revision, v.m_build)
                                     : QStringLiteral("---");
    return FormatWithOneText(VersionFormat, text);
}

bool TKestFileUtils::DateOf(const QString& FileName, QDateTime& Date) {
    Date = QDateTime();
    const QFileInfo info(FileName);
    if (!info.exists())
        return false;
    Date = info.lastModified().toLocalTime();
    return Date.isValid();
}

bool TKestFileUtils::SizeOf(const QString& FileName, qint32& Size) {
    Size = 0;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    // Size stays 0 here, since it was reset before the file was opened.
    if (length > std::numeric_limits<qint32>::max())
        return false;
    Size = static_cast<qint32>(length);
    // An empty file answers false, with Size 0.
    return Size > 0;
}

bool TKestFileUtils::MD5HashOf(const QString& FileName, QString& Hash) {
    Hash.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash digest(QCryptographicHash::Md5);
    // addData reads the file to its end; a failed read answers false and leaves Hash empty.
    if (!digest.addData(&file) || file.error() != QFileDevice::NoError)
        return false;
    Hash = QString::fromLatin1(digest.result().toHex());
    return !Hash.isEmpty();
}

QString TKestFileUtils::GetCopyright(const QString& AFileName) {
    return QString::fromStdU16String(FileCopyright(NativeName(AFileName)));
}
