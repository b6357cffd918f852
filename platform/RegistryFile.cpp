#include "platform/RegistryFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

const QString Header5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString Header4 = QStringLiteral("REGEDIT4");
constexpr int MaxLineLength = 80;

QByteArray Utf16LEBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QString DecodeText(const QByteArray& bytes, TRegistryFile::TEncoding& encoding) {
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = TRegistryFile::TEncoding::Utf16LE;
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(bytes.mid(2));
    }
    encoding = TRegistryFile::TEncoding::Utf8;
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(body);
    if (decoder.hasError())
        return QString::fromLatin1(body); // an old ANSI export
    return text;
}

QString TrimmedRight(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace())
        --end;
    return s.left(end);
}

// Reads a quoted text starting at s[pos] == '"'; on success pos is just past the closing quote.
bool ReadQuoted(const QString& s, qsizetype& pos, QString& out) {
    out.clear();
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        QChar c = s.at(i);
        if (c == u'\\' && i + 1 < s.size() && (s.at(i + 1) == u'\\' || s.at(i + 1) == u'"')) {
            out.append(s.at(++i));
        } else if (c == u'"') {
            pos = i + 1;
            return true;
        } else {
            out.append(c);
        }
    }
    return false;
}

QString Quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

bool ParseHexBytes(const QString& text, QByteArray& out) {
    out.clear();
    const QStringList parts = text.split(u',');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        if (part.isEmpty()) {
            if (i == parts.size() - 1)
                continue; // "hex:" with no bytes, or a trailing comma
            return false;
        }
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2 || byte > 0xFF)
            return false;
        out.append(static_cast<char>(byte));
    }
    return true;
}

// The text of a string value when it can be written as "text" on one line.
std::optional<QString> PlainStringOf(const TRegistryValue& value) {
    if (value.Type != rvtString || value.Data.size() % 2 != 0 || value.Data.size() < 2)
        return std::nullopt;
    const qsizetype chars = value.Data.size() / 2;
    QString text;
    for (qsizetype i = 0; i < chars; ++i) {
        const auto lo = static_cast<unsigned char>(value.Data.at(2 * i));
        const auto hi = static_cast<unsigned char>(value.Data.at(2 * i + 1));
        const char16_t c = static_cast<char16_t>(lo | (hi << 8));
        const bool last = i == chars - 1;
        if (last != (c == 0) || c == u'\r' || c == u'\n')
            return std::nullopt;
        if (!last)
            text.append(QChar(c));
    }
    return text;
}

QStringList HexLines(const QString& prefix, const QByteArray& data) {
    QStringList lines;
    QString current = prefix;
    for (qsizetype i = 0; i < data.size(); ++i) {
        QString piece =
            QStringLiteral("%1").arg(static_cast<unsigned char>(data.at(i)), 2, 16, QChar(u'0'));
        if (i + 1 < data.size())
            piece.append(u',');
        if (current.size() + piece.size() > MaxLineLength - 2 && current.trimmed().size() > 0 &&
            !current.endsWith(u':')) {
            lines.append(current + u'\\');
            current = QStringLiteral("  ");
        }
        current.append(piece);
    }
    lines.append(current);
    return lines;
}

QStringList ValueLines(const TRegistryValue& value) {
    const QString name = value.Name.isEmpty() ? QStringLiteral("@") : Quoted(value.Name);
    if (const std::optional<QString> plain = PlainStringOf(value))
        return {name + u'=' + Quoted(*plain)};
    if (value.Type == rvtDword && value.Data.size() == 4) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(value.Data.at(i));
        return {name + QStringLiteral("=dword:%1").arg(v, 8, 16, QChar(u'0'))};
    }
    const QString type = value.Type == rvtBinary
                             ? QStringLiteral("hex:")
                             : QStringLiteral("hex(%1):").arg(value.Type, 0, 16);
    return HexLines(name + u'=' + type, value.Data);
}

bool IsHexValueLine(const QString& line) {
    return line.contains(QStringLiteral("=hex"), Qt::CaseInsensitive);
}

bool CanContinue(const QString& next) {
    const QString t = next.trimmed();
    return !t.isEmpty() && !t.startsWith(u'[') && !t.startsWith(u'"') && !t.startsWith(u'@') &&
           !t.startsWith(u';');
}

// One value line with the continuation lines of wrapped binary data joined to it; i moves to
// the last line used. A continuation mark with nothing to continue is dropped.
QString JoinContinuations(const QStringList& lines, qsizetype& i) {
    QString logical = lines.at(i).trimmed();
    while (logical.endsWith(u'\\') && IsHexValueLine(logical)) {
        logical.chop(1);
        if (i + 1 < lines.size() && CanContinue(lines.at(i + 1))) {
            logical = (logical + lines.at(++i)).trimmed();
            continue;
        }
        while (logical.endsWith(u'\\') || (!logical.isEmpty() && logical.back().isSpace()))
            logical.chop(1);
        break;
    }
    return logical;
}

} // namespace

TRegistryValue TRegistryValue::FromString(const QString& name, const QString& text) {
    return {name, rvtString, Utf16LEBytes(text) + QByteArray(2, '\0')};
}

TRegistryValue TRegistryValue::FromDword(const QString& name, std::uint32_t value) {
    QByteArray data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return {name, rvtDword, data};
}

TRegistryValue TRegistryValue::FromBinary(const QString& name, const QByteArray& data) {
    return {name, rvtBinary, data};
}

// A key path without surrounding blanks and backslashes.
static QString TrimmedPath(const QString& path) {
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && (path.at(begin).isSpace() || path.at(begin) == u'\\'))
        ++begin;
    while (end > begin && (path.at(end - 1).isSpace() || path.at(end - 1) == u'\\'))
        --end;
    return path.mid(begin, end - begin);
}

QString TRegistryFile::NormalizedPath(const QString& path) {
    const QString p = TrimmedPath(path);
    const qsizetype sep = p.indexOf(u'\\');
    const QString root = (sep < 0 ? p : p.left(sep)).toUpper();
    const QString rest = sep < 0 ? QString() : p.mid(sep);
    QString fullRoot = root;
    if (root == u"HKCU")
        fullRoot = QStringLiteral("HKEY_CURRENT_USER");
    else if (root == u"HKLM")
        fullRoot = QStringLiteral("HKEY_LOCAL_MACHINE");
    return (fullRoot + rest).toCaseFolded();
}

TRegistryFile TRegistryFile::Parse(const QByteArray& bytes) {
    TRegistryFile file;
    const QString text = DecodeText(bytes, file.m_encoding);
    file.m_crlf = text.contains(QStringLiteral("\r\n"));
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = TrimmedRight(line); // also drops the CR of a CRLF
    file.ParseLines(lines);
    return file;
}

void TRegistryFile::ParseLines(const QStringList& lines) {
    TRegistryKeyEntry* current = nullptr;
    bool headerSeen = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i + 1);
        const QString& line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        if (!headerSeen) {
            headerSeen = true;
            const QString trimmed = line.trimmed();
            if (trimmed == Header5 || trimmed == Header4) {
                m_headerLine = trimmed;
                continue;
            }
            m_hasHeader = false;
            AddIssue(lineNumber, QStringLiteral("missing header \"%1\"").arg(Header5));
        }
        const QString trimmedLeft = line.trimmed();
        if (trimmedLeft.startsWith(u'"') || trimmedLeft.startsWith(u'@')) {
            const QString logical = JoinContinuations(lines, i);
            const QString problem = ParseValueLine(logical, current);
            if (!problem.isEmpty()) {
                AddIssue(lineNumber, problem);
                (current ? current->KeptLines : m_preamble).append(logical);
            }
            continue;
        }
        if (trimmedLeft.startsWith(u'[')) {
            const qsizetype close = trimmedLeft.lastIndexOf(u']');
            if (close > 0) {
                const bool deletion = trimmedLeft.startsWith(QStringLiteral("[-"));
                const QString path = trimmedLeft.mid(deletion ? 2 : 1, close - (deletion ? 2 : 1));
                if (deletion) {
                    DeleteKeyTree(path);
                    current = nullptr;
                } else {
                    current = &KeyForWriting(path);
                }
                continue;
            }
            AddIssue(lineNumber, QStringLiteral("section without closing bracket"));
        } else if (!trimmedLeft.startsWith(u';')) {
            AddIssue(lineNumber, QStringLiteral("unrecognised line"));
        }
        (current ? current->KeptLines : m_preamble).append(line);
    }
}

QString TRegistryFile::ParseValueLine(const QString& line, TRegistryKeyEntry* key) {
    if (!key)
        return QStringLiteral("value outside any key");

    QString name;
    qsizetype pos = 0;
    if (line.startsWith(u'@')) {
        pos = 1;
    } else if (!ReadQuoted(line, pos, name)) {
        return QStringLiteral("unterminated value name");
    } else if (name.isEmpty()) {
        return QStringLiteral("empty value name");
    }
    while (pos < line.size() && line.at(pos).isSpace())
        ++pos;
    if (pos >= line.size() || line.at(pos) != u'=')
        return QStringLiteral("expected '=' after the value name");
    const QString data = line.mid(pos + 1).trimmed();

    if (data == u"-") {
        DeleteValue(key->Path, name);
        return {};
    }
    if (data.startsWith(u'"')) {
        QString text;
        qsizetype end = 0;
        if (!ReadQuoted(data, end, text) || end != data.size())
            return QStringLiteral("malformed string value");
        SetValue(key->Path, TRegistryValue::FromString(name, text));
        return {};
    }
    if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6).trimmed();
        bool ok = false;
        const uint v = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(u'+') ||
            digits.startsWith(u'-'))
            return QStringLiteral("malformed dword value");
        SetValue(key->Path, TRegistryValue::FromDword(name, v));
        return {};
    }
    if (data.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
        std::uint32_t type = rvtBinary;
        qsizetype colon = data.indexOf(u':');
        if (colon < 0)
            return QStringLiteral("malformed hex value");
        const QString prefix = data.left(colon).toLower();
        if (prefix != u"hex") {
            bool ok = false;
            const QString typeText = prefix.mid(3);
            if (!typeText.startsWith(u'(') || !typeText.endsWith(u')'))
                return QStringLiteral("malformed hex value type");
            const QString number = typeText.mid(1, typeText.size() - 2);
            type = number.toUInt(&ok, 16);
            if (!ok || number.isEmpty() || number.size() > 8 || number.startsWith(u'+'))
                return QStringLiteral("malformed hex value type");
        }
        QByteArray bytes;
        if (!ParseHexBytes(data.mid(colon + 1), bytes))
            return QStringLiteral("malformed hex bytes");
        SetValue(key->Path, TRegistryValue{name, type, bytes});
        return {};
    }
    return QStringLiteral("unknown value type");
}

QByteArray TRegistryFile::Serialize() const {
    QStringList lines;
    lines << m_headerLine << QString();
    if (!m_preamble.isEmpty())
        lines << m_preamble << QString();
    for (const TRegistryKeyEntry& key : m_keys) {
        lines << u'[' + key.Path + u']';
        for (const TRegistryValue& value : key.Values)
            lines << ValueLines(value);
        lines << key.KeptLines << QString();
    }
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString text = lines.join(eol) + eol;
    if (m_encoding == TEncoding::Utf16LE)
        return QByteArray("\xFF\xFE", 2) + Utf16LEBytes(text);
    return text.toUtf8();
}

bool TRegistryFile::KeyExists(const QString& path) const {
    const QString wanted = NormalizedPath(path);
    if (wanted.isEmpty())
        return false;
    const QString prefix = wanted + u'\\';
    return std::any_of(m_keys.begin(), m_keys.end(), [&](const TRegistryKeyEntry& key) {
        const QString p = NormalizedPath(key.Path);
        return p == wanted || p.startsWith(prefix);
    });
}

const TRegistryKeyEntry* TRegistryFile::FindKey(const QString& path) const {
    const auto it = m_index.constFind(NormalizedPath(path));
    return it == m_index.constEnd() ? nullptr : &m_keys[it.value()];
}

TRegistryKeyEntry* TRegistryFile::FindKey(const QString& path) {
    return const_cast<TRegistryKeyEntry*>(std::as_const(*this).FindKey(path));
}

TRegistryKeyEntry& TRegistryFile::KeyForWriting(const QString& path) {
    if (TRegistryKeyEntry* key = FindKey(path))
        return *key;
    // The path is kept as written, so that a rewrite gives back the same section line.
    const QString& display = path;
    m_index.insert(NormalizedPath(display), m_keys.size());
    m_keys.push_back(TRegistryKeyEntry{display, {}, {}});
    return m_keys.back();
}

const TRegistryValue* TRegistryFile::FindValue(const QString& path, const QString& name) const {
    const TRegistryKeyEntry* key = FindKey(path);
    if (!key)
        return nullptr;
    for (const TRegistryValue& value : key->Values)
        if (value.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    return nullptr;
}

void TRegistryFile::CreateKey(const QString& path) {
    KeyForWriting(path);
}

void TRegistryFile::SetValue(const QString& path, const TRegistryValue& value) {
    TRegistryKeyEntry& key = KeyForWriting(path);
    for (TRegistryValue& existing : key.Values) {
        if (existing.Name.compare(value.Name, Qt::CaseInsensitive) == 0) {
            existing.Type = value.Type;
            existing.Data = value.Data;
            return;
        }
    }
    key.Values.push_back(value);
}

bool TRegistryFile::DeleteValue(const QString& path, const QString& name) {
    TRegistryKeyEntry* key = FindKey(path);
    if (!key)
        return false;
    auto it = std::find_if(key->Values.begin(), key->Values.end(), [&](const TRegistryValue& v) {
        return v.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == key->Values.end())
        return false;
    key->Values.erase(it);
    return true;
}

void TRegistryFile::DeleteKeyTree(const QString& path) {
    const QString wanted = NormalizedPath(path);
    const QString prefix = wanted + u'\\';
    std::erase_if(m_keys, [&](const TRegistryKeyEntry& key) {
        const QString p = NormalizedPath(key.Path);
        return p == wanted || p.startsWith(prefix);
    });
    m_index.clear();
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        m_index.insert(NormalizedPath(m_keys[i].Path), i);
}

void TRegistryFile::AddIssue(int line, const QString& message) {
    m_issues.push_back({line, message});
}
