#pragma once

#include "utils/FileVersion.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>

// A format text that the version text cannot be put into ("%d" and the like).
class TFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Questions about a file: read-only flag, version, copyright, modification time, size, digest.
// Missing or unreadable files never raise errors; each answer says so in its own way.
class TKestFileUtils {
public:
    TKestFileUtils() = delete;

    // True when the file exists and nobody may write it (no write permission bit at all).
    static bool IsReadOnly(const QString& FileName);

    // Sets the four numbers and returns true when the file has a valid version; otherwise
    // leaves them as they are.
    static bool GetVersion(const QString& FileName, int& Main, int& Sub, int& Revision,
                           int& Build);
    static bool GetVersion(const QString& FileName, TFileVersion& Version);
    // The first Numbers numbers, or the empty text without a valid version.
    static QString GetVersion(const QString& FileName, int Numbers);
    // The version as "%d.%d.%d.%0.3d" (or "---") put into VersionFormat's one text placeholder;
    // a placeholder for anything but text raises TFormatError.
    static QString GetVersion(const QString& FileName, const QString& VersionFormat);

    // Date is set to a null date-time first; true when the file exists and its modification
    // time (local time) could be read.
    static bool DateOf(const QString& FileName, QDateTime& Date);
    // Size is set to 0 first; true when the file can be read and is not empty. Files of 2 GiB
    // or more do not fit and answer false with Size 0.
    static bool SizeOf(const QString& FileName, qint32& Size);
    // 32 lowercase hex digits, or the empty text when the file cannot be read.
    static bool MD5HashOf(const QString& FileName, QString& Hash);
    // The file's "LegalCopyright" text; empty on any failure.
    static QString GetCopyright(const QString& AFileName);
};
