#pragma once

// One registry file in the regedit export format: a header line, then sections named by the
// full key path with its root ("[HKEY_CURRENT_USER\Software\...]") holding values
//   "Name"="text"   "Name"=dword:00000007   "Name"=hex:9a,99,...   "Name"=hex(2):...   @="default"
// Values are kept as the platform stores them (type number + raw bytes; strings are UTF-16LE with
// a terminating NUL), so any export reads and writes back unchanged, whatever its value types.
// Lines that cannot be understood are kept verbatim in their section and reported as issues, so a
// rewrite never drops them.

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
    QStringList KeptLines; // comments and lines that could not be parsed, kept verbatim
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
    // The file in the export format, in the encoding and line ending it was read with (UTF-8
    // and LF for a new file).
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

    static QString NormalizedPath(const QString& path);

private:
    TRegistryKeyEntry* FindKey(const QString& path);
    const TRegistryKeyEntry* FindKey(const QString& path) const;
    TRegistryKeyEntry& KeyForWriting(const QString& path);
    void DeleteKeyTree(const QString& path);
    void ParseLines(const QStringList& lines);
    // Applies one value line; returns what is wrong with it, or an empty text.
    QString ParseValueLine(const QString& line, TRegistryKeyEntry* key);
    void AddIssue(int line, const QString& message);

    std::vector<TRegistryKeyEntry> m_keys;
    QHash<QString, std::size_t> m_index; // normalized path -> position in m_keys
    QStringList m_preamble;              // lines before the first section other than the header
    std::vector<TRegistryParseIssue> m_issues;
    bool m_hasHeader = true;
    QString m_headerLine = QStringLiteral("Windows Registry Editor Version 5.00");
    TEncoding m_encoding = TEncoding::Utf8;
    bool m_crlf = false;
};
