#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

#include <cstdint>

class TKestLanguages;

// Reader and writer of localization texts: INI-style sections, one per language named by its
// locale identifier, and a "Resource Strings" section with the English originals.
//
// Written with CR LF line ends, either as UTF-16 LE with a byte-order mark (the Unicode form) or
// with every language section in its own locale's ANSI code page (the ANSI form). Values are
// quoted; a line break in a value is written as " \n" and a backslash-n as "\\n".
class TKestLocalizerStorage {
public:
    // Reads from the current position to the end and appends the languages it finds; the
    // English originals go to CustomResStrings. Throws EConvertError for a section name that is
    // not a locale identifier (the languages before it stay) and EStreamError when the stream
    // cannot be read.
    void LoadFromStream(QIODevice& AStream, TKestLanguages& ALanguages) const;
    void LoadFromBytes(QByteArrayView ABytes, TKestLanguages& ALanguages) const;

    // Writes every language and the English originals at the current position. Throws
    // EStreamError when the stream does not take all bytes.
    void SaveToStream(QIODevice& AStream, const TKestLanguages& ALanguages,
                      bool AIsAnsiSaveFormat) const;
    QByteArray SaveToBytes(const TKestLanguages& ALanguages, bool AIsAnsiSaveFormat) const;

    // The ANSI code page texts of a locale are written in.
    static int GetLocaleEncoding(std::uint32_t ALocaleID);
};
