#pragma once

// One registry file in the regedit export format: a header line, then sections named by the
// full key path with its root ("[HKEY_CURRENT_USER\Software\...]") holding values
//   "Name"="text"   "Name"=dword:00000007   "Name"=hex:9a,99,...   "Name"=hex(2):...   @="default"
// Values are kept as the platform stores them (type number + raw bytes; strings are UTF-16LE with
// a terminating NUL), so any export reads and writes back unchanged, whatever its value types.
//
// A rewrite changes only the lines of values that were set or deleted: every other line -
// comments, blank lines, lines that cannot be understood (reported as issues), values in any
// encoding - is written back byte for byte. A file with the byte-order mark FF FE is UTF-16LE
// throughout; any other file is read line by line as UTF-8, and a line that is not valid UTF-8 is
// read as ANSI (Latin-1), the encoding of "REGEDIT4" exports. New lines are written in UTF-16LE or
// UTF-8 respectively, with the file's line ending.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The platform's value type numbers.
enum TRegistryValueType : std::uint32_t {
    rvtNone = 0,
    rvtString = 1,
    rvtExpandString = 2,
    rvtBinary = 3,
    rvtDword = 4,
    rvtMultiString = 7,
    rvtQword = 11,
};

struct TRegistryValue {
    QString Name; // empty for the key's default value ("@")
    std::uint32_t Type = rvtNone;
    QByteArray Data;

    static TRegistryValue FromString(const QString& name, const QString& text);
    static TRegistryValue FromDword(const QString& name, std::uint32_t value);
    static TRegistryValue FromBinary(const QString& name, const QByteArray& data);

    friend bool operator==(const TRegistryValue&, const TRegistryValue&) = default;
};

struct TRegistryKeyEntry {
    QString Path; // full path with its root, as first written
    std::vector<TRegistryValue> Values;
    QStringList KeptLines; // comments and lines that could not be parsed
};

struct TRegistryParseIssue {
    int Line = 0; // 1-based line number in the file
    QString Message;
};

class TRegistryFile {
public:
    enum class TEncoding { Utf8, Utf16LE };

    // Reads file contents. Never throws: problems are listed in Issues().
    static TRegistryFile Parse(const QByteArray& bytes);
    // The file in the export format: the bytes it was read from with the changed lines replaced,
    // in the encoding and line ending it was read with (UTF-8 and LF for a new file).
    QByteArray Serialize() const;

    // False when non-empty contents lack the header line: then it is not a registry file and
    // must not be overwritten.
    bool HasHeader() const { return m_hasHeader; }
    const std::vector<TRegistryParseIssue>& Issues() const { return m_issues; }
    const std::vector<TRegistryKeyEntry>& Keys() const { return m_keys; }

    // Paths are compared ignoring case and surrounding backslashes; "HKCU"/"HKLM" name the roots
    // too. A key exists when it or one of its subkeys has a section.
    bool KeyExists(const QString& path) const;
    const TRegistryValue* FindValue(const QString& path, const QString& name) const;

    void CreateKey(const QString& path);
    void SetValue(const QString& path, const TRegistryValue& value);
    bool DeleteValue(const QString& path, const QString& name);
    // Takes the key and its subkeys out of the file: their sections, values, comments and the
    // blank lines that close them.
    void DeleteKey(const QString& path);

    static QString NormalizedPath(const QString& path);

private:
    // A stretch of the file: one logical line (a value with its continuation lines) with its
    // original bytes, line ends included. Raw is regenerated only for a value that was set.
    struct TChunk {
        enum TKind { Other, Blank, Header, Section, DeletedSection, Value };
        TKind Kind = Other;
        QByteArray Raw;
        QString KeyPath;   // normalized; Section and Value chunks
        QString ValueName; // Value chunks; empty for the default value
        bool Live = false; // the section or value definition that reading the file ends with
    };

    TRegistryKeyEntry* FindKey(const QString& path);
    const TRegistryKeyEntry* FindKey(const QString& path) const;
    TRegistryKeyEntry& KeyForWriting(const QString& path);
    void StoreValue(const QString& path, const TRegistryValue& value);
    bool RemoveValue(const QString& path, const QString& name);
    void DeleteKeyTree(const QString& path);
    void ParseLines(const std::vector<QByteArray>& raw, const QStringList& lines);
    // Applies one value line; returns what is wrong with it, or an empty text.
    QString ParseValueLine(const QString& line, TRegistryKeyEntry* key, TChunk& chunk);
    void AddIssue(int line, const QString& message);
    void MarkValueDead(const QString& keyPath, const QString& name);
    QByteArray Encode(const QStringList& lines) const;
    QByteArray LineEnd() const;
    std::size_t LiveSection(const QString& keyPath) const;
    std::size_t EndOfSection(std::size_t section) const;
    std::size_t AppendSection(const QString& path);

    std::vector<TRegistryKeyEntry> m_keys;
    QHash<QString, std::size_t> m_index; // normalized path -> position in m_keys
    std::vector<TChunk> m_chunks;         // the whole file, in order
    std::vector<TRegistryParseIssue> m_issues;
    bool m_hasHeader = true;
    TEncoding m_encoding = TEncoding::Utf8;
    bool m_crlf = false;
};
