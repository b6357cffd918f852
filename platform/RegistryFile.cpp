/*
 * Parses a regedit export into a model of keys and values and into an ordered list of chunks,
 * where each chunk holds the raw bytes of one or more source lines. Serialize writes the chunks
 * back in order, so lines no edit touched come out byte for byte as they were read. Parse splits
 * and decodes the lines, and ParseLines sorts each into a header, blank, section, deleted-section
 * or value chunk while filling m_keys and m_index. The edit methods change the key model and the
 * chunks together, and new lines take the source's encoding and line end. m_index maps normalized
 * paths to positions in m_keys, so it must be rebuilt whenever entries leave m_keys.
 */
#include "platform/RegistryFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

// Only the first non-blank line is checked against either header; a header that has to be added is
// always the version 5 form.
const QString Header5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString Header4 = QStringLiteral("REGEDIT4");
// HexLines wraps before a line would pass 78 characters, so a wrapped line stays under this length
// even with its trailing backslash.
constexpr int MaxLineLength = 80;

// Each UTF-16 code unit becomes its low byte and then its high byte, with no byte-order mark and
// no terminator: "A" gives 41 00.
QByteArray Utf16LEBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QString TrimmedRight(const QString& s) {
    // QChar::isSpace also covers '\r', so this drops the CR that splitting at LF leaves on CRLF
    // lines.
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
    // This is the inverse of ReadQuoted: only backslash and double quote get a backslash in front.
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
    // Each comma-separated piece must have one or two hex digits, so "01,ff," gives 01 FF. An
    // empty piece is allowed only last, so "" gives no bytes and "1,,2" fails.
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
    // The data must be whole UTF-16 units and at least one unit, and only its last unit may be
    // zero; CR or LF also rules out the one-line form. For example 68 00 69 00 00 00 gives "hi",
    // and 00 00 gives the empty string. Anything else is written in hex form instead.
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
    // Bytes become two lowercase hex digits with commas between them. A wrapped line ends in a
    // backslash and the next one starts with two spaces. No break comes straight after the "=hex:"
    // prefix. Empty data gives just the prefix line.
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
    // An empty name is the default value and is written as @.
    const QString name = value.Name.isEmpty() ? QStringLiteral("@") : Quoted(value.Name);
    if (const std::optional<QString> plain = PlainStringOf(value))
        return {name + u'=' + Quoted(*plain)};
    // A 4-byte DWORD is read little-endian and printed as 8 hex digits, so bytes 12 00 00 00 give
    // dword:00000012. Any other DWORD size falls through to the hex form.
    if (value.Type == rvtDword && value.Data.size() == 4) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(value.Data.at(i));
        return {name + QStringLiteral("=dword:%1").arg(v, 8, 16, QChar(u'0'))};
    }
    // Any type other than binary keeps its number in the hex(type) prefix, printed in hex without
    // padding.
    const QString type = value.Type == rvtBinary
                             ? QStringLiteral("hex:")
                             : QStringLiteral("hex(%1):").arg(value.Type, 0, 16);
    return HexLines(name + u'=' + type, value.Data);
}

// This marks that no chunk was found, in LiveSection and its callers.
constexpr std::size_t NoChunk = static_cast<std::size_t>(-1);

// The physical lines of the file, each with its line end; the first keeps a byte-order mark.
std::vector<QByteArray> SplitRawLines(const QByteArray& bytes, bool utf16) {
    // Every line keeps its own LF, and the pieces together equal the input bytes, which is what
    // makes Serialize reproduce untouched lines. In UTF-16 only even offsets past the BOM are
    // checked, so an LF is only found as a whole code unit.
    std::vector<QByteArray> lines;
    const qsizetype unit = utf16 ? 2 : 1;
    qsizetype start = 0;
    for (qsizetype i = utf16 ? 2 : 0; i + unit <= bytes.size(); i += unit) {
        if (bytes.at(i) == '\n' && (!utf16 || bytes.at(i + 1) == '\0')) {
            lines.push_back(bytes.mid(start, i + unit - start));
            start = i + unit;
        }
    }
    if (start < bytes.size())
        lines.push_back(bytes.mid(start));
    return lines;
}

// One line's text without its line end and trailing blanks. In an 8-bit file each line decides
// for itself: UTF-8 when it is valid UTF-8, else ANSI.
QString DecodeLine(QByteArray raw, bool utf16, bool first) {
    // Each line gets a stateless decoder, so a bad sequence in one line does not affect the next.
    // An 8-bit line that is not valid UTF-8 is decoded as Latin-1.
    QString text;
    if (utf16) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = decoder(first ? raw.mid(2) : raw);
    } else {
        if (first && raw.startsWith("\xEF\xBB\xBF"))
            raw = raw.mid(3);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(raw);
        if (decoder.hasError())
            text = QString::fromLatin1(raw);
    }
    return TrimmedRight(text);
}

bool EndsWithLineEnd(const QByteArray& raw, bool utf16) {
    // Serialize uses this to find a final line with no line end, which needs one once another
    // chunk follows it.
    return utf16 ? raw.endsWith(QByteArray("\n\0", 2)) : raw.endsWith('\n');
}

bool EndsWithCrLf(const QByteArray& raw, bool utf16) {
    // Parse sets CRLF output when any line ends in CRLF.
    return utf16 ? raw.endsWith(QByteArray("\r\0\n\0", 4)) : raw.endsWith("\r\n");
}

bool IsHexValueLine(const QString& line) {
    // This is a case-insensitive match anywhere in the line, so only hex values take backslash
    // continuations.
    return line.contains(QStringLiteral("=hex"), Qt::CaseInsensitive);
}

bool CanContinue(const QString& next) {
    // A continuation cannot be blank or start a section, a value or a comment.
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
    // The two zero bytes are the UTF-16 terminator that PlainStringOf requires for the one-line
    // form.
    return {name, rvtString, Utf16LEBytes(text) + QByteArray(2, '\0')};
}

TRegistryValue TRegistryValue::FromDword(const QString& name, std::uint32_t value) {
    // The value is stored little-endian: 0x01020304 gives 04 03 02 01.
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
    // HKCU and HKLM are expanded and the whole path is case-folded, so " hkcu\Software\X\" becomes
    // "hkey_current_user\software\x". All comparisons of key paths in this file use this form,
    // which makes them case-insensitive.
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
    // Only an FF FE byte-order mark makes the file UTF-16LE; everything else is read as 8-bit.
    const bool utf16 = bytes.startsWith("\xFF\xFE");
    file.m_encoding = utf16 ? TEncoding::Utf16LE : TEncoding::Utf8;
    const std::vector<QByteArray> raw = SplitRawLines(bytes, utf16);
    QStringList lines;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        lines.append(DecodeLine(raw[i], utf16, i == 0));
        file.m_crlf = file.m_crlf || EndsWithCrLf(raw[i], utf16);
    }
    file.ParseLines(raw, lines);
    return file;
}

void TRegistryFile::ParseLines(const std::vector<QByteArray>& raw, const QStringList& lines) {
    // current is the key that value lines apply to. It is null before the first section and after
    // a [-key] deletion, and values met then are reported as outside any key.
    TRegistryKeyEntry* current = nullptr;
    bool headerSeen = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i + 1);
        const qsizetype firstLine = i;
        const QString& line = lines.at(i);
        TChunk chunk;
        if (line.trimmed().isEmpty()) {
            chunk.Kind = TChunk::Blank;
            chunk.Raw = raw[static_cast<std::size_t>(i)];
            m_chunks.push_back(std::move(chunk));
            continue;
        }
        const QString trimmed = line.trimmed();
        if (!headerSeen) {
            headerSeen = true;
            if (trimmed == Header5 || trimmed == Header4) {
                chunk.Kind = TChunk::Header;
                chunk.Raw = raw[static_cast<std::size_t>(i)];
                m_chunks.push_back(std::move(chunk));
                continue;
            }
            // A file that began without a header stays without one, because Serialize and
            // AppendSection add a header only while m_hasHeader holds. The line that was checked
            // is then parsed like any other.
            m_hasHeader = false;
            AddIssue(lineNumber, QStringLiteral("missing header \"%1\"").arg(Header5));
        }
        if (trimmed.startsWith(u'"') || trimmed.startsWith(u'@')) {
            // JoinContinuations may move i forward; the issue still names the first line.
            const QString logical = JoinContinuations(lines, i);
            const QString problem = ParseValueLine(logical, current, chunk);
            if (!problem.isEmpty()) {
                AddIssue(lineNumber, problem);
                // A line with a problem stays in the chunk list with its raw bytes, so it is
                // written back unchanged, and its text is also kept with the current key.
                if (current)
                    current->KeptLines.append(logical);
            }
        } else if (trimmed.startsWith(u'[') && trimmed.lastIndexOf(u']') > 0) {
            // The path runs up to the last ']', and anything after that bracket is ignored.
            const qsizetype close = trimmed.lastIndexOf(u']');
            const bool deletion = trimmed.startsWith(QStringLiteral("[-"));
            const QString path = trimmed.mid(deletion ? 2 : 1, close - (deletion ? 2 : 1));
            if (deletion) {
                // Deleting the tree also makes earlier section and value chunks dead, so a later
                // write adds lines after this deletion rather than before it.
                DeleteKeyTree(path);
                current = nullptr;
                chunk.Kind = TChunk::DeletedSection;
            } else {
                current = &KeyForWriting(path);
                chunk.Kind = TChunk::Section;
                chunk.KeyPath = NormalizedPath(path);
                chunk.Live = true;
            }
        } else {
            if (trimmed.startsWith(u'['))
                AddIssue(lineNumber, QStringLiteral("section without closing bracket"));
            else if (!trimmed.startsWith(u';'))
                AddIssue(lineNumber, QStringLiteral("unrecognised line"));
            if (current)
                current->KeptLines.append(line);
        }
        // Every physical line the chunk consumed, continuation lines included, goes into its raw
        // bytes.
        for (qsizetype used = firstLine; used <= i; ++used)
            chunk.Raw += raw[static_cast<std::size_t>(used)];
        m_chunks.push_back(std::move(chunk));
    }
}

QString TRegistryFile::ParseValueLine(const QString& line, TRegistryKeyEntry* key, TChunk& chunk) {
    // The result is empty on success and otherwise is the text of the problem.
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
    const QString keyPath = NormalizedPath(key->Path);

    std::optional<TRegistryValue> value;
    if (data == u"-") {
        // A "-" removes the value from the model and makes its earlier lines dead. This line's
        // chunk does not become a value chunk.
        RemoveValue(key->Path, name);
        MarkValueDead(keyPath, name);
        return {};
    }
    if (data.startsWith(u'"')) {
        QString text;
        qsizetype end = 0;
        if (!ReadQuoted(data, end, text) || end != data.size())
            return QStringLiteral("malformed string value");
        value = TRegistryValue::FromString(name, text);
    } else if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6).trimmed();
        bool ok = false;
        const uint v = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(u'+') ||
            digits.startsWith(u'-'))
            return QStringLiteral("malformed dword value");
        value = TRegistryValue::FromDword(name, v);
    } else if (data.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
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
        value = TRegistryValue{name, type, bytes};
    } else {
        return QStringLiteral("unknown value type");
    }
    StoreValue(key->Path, *value);
    // Earlier definitions are made dead before this chunk is marked live, so a value has at most
    // one live chunk, which is its last definition and the one SetValue rewrites.
    MarkValueDead(keyPath, name);
    chunk.Kind = TChunk::Value;
    chunk.KeyPath = keyPath;
    chunk.ValueName = name;
    chunk.Live = true;
    return {};
}

QByteArray TRegistryFile::LineEnd() const {
    // This is the line end alone in the file's encoding: \n or \r\n, as UTF-16 bytes in a UTF-16
    // file.
    return Encode({QString()});
}

QByteArray TRegistryFile::Encode(const QStringList& lines) const {
    // A line end follows every line, the last one included, and no BOM is added. 8-bit files are
    // always written as UTF-8, even where a line was read as Latin-1.
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString text = lines.join(eol) + eol;
    return m_encoding == TEncoding::Utf16LE ? Utf16LEBytes(text) : text.toUtf8();
}

QByteArray TRegistryFile::Serialize() const {
    const bool utf16 = m_encoding == TEncoding::Utf16LE;
    QByteArray out;
    // A header and a blank line come first only when no header chunk exists and m_hasHeader still
    // holds.
    const bool hasHeaderLine = std::any_of(m_chunks.begin(), m_chunks.end(),
                                           [](const TChunk& c) { return c.Kind == TChunk::Header; });
    if (!hasHeaderLine && m_hasHeader)
        out = Encode({Header5, QString()});
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
        out += m_chunks[i].Raw;
        // A last line without its line end gets one once something follows it.
        if (i + 1 < m_chunks.size() && !EndsWithLineEnd(m_chunks[i].Raw, utf16))
            out += LineEnd();
    }
    return out;
}

bool TRegistryFile::KeyExists(const QString& path) const {
    // A key counts as present when it or any subkey has an entry: a file with only [HKCU\A\B] has
    // HKCU\A. An empty path is never present.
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
    // The pointer refers into m_keys and can be invalidated when m_keys gains or loses an entry.
    const auto it = m_index.constFind(NormalizedPath(path));
    return it == m_index.constEnd() ? nullptr : &m_keys[it.value()];
}

TRegistryKeyEntry* TRegistryFile::FindKey(const QString& path) {
    // This shares the lookup with the const overload.
    return const_cast<TRegistryKeyEntry*>(std::as_const(*this).FindKey(path));
}

TRegistryKeyEntry& TRegistryFile::KeyForWriting(const QString& path) {
    // This only adds to the key model; section lines come from CreateKey, SetValue or
    // AppendSection.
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
    // Value names match case-insensitively.
    for (const TRegistryValue& value : key->Values)
        if (value.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    return nullptr;
}

void TRegistryFile::CreateKey(const QString& path) {
    KeyForWriting(path);
    // A section line is added only when no live one exists, for example after a [-key] deletion.
    if (LiveSection(NormalizedPath(path)) == NoChunk)
        AppendSection(path);
}

void TRegistryFile::SetValue(const QString& path, const TRegistryValue& value) {
    // After the model is updated, the one live line of the value is rewritten in place. Otherwise
    // the value goes after the last non-blank chunk of the key's newest live section. For example,
    // with [X], "a"=dword:00000001 and a blank, "b" goes between "a" and the blank. When there is
    // no live section, one is appended at the end.
    StoreValue(path, value);
    const QString keyPath = NormalizedPath(path);
    const QByteArray raw = Encode(ValueLines(value));
    for (TChunk& chunk : m_chunks) {
        if (chunk.Kind == TChunk::Value && chunk.Live && chunk.KeyPath == keyPath &&
            chunk.ValueName.compare(value.Name, Qt::CaseInsensitive) == 0) {
            chunk.Raw = raw;
            return;
        }
    }
    std::size_t section = LiveSection(keyPath);
    if (section == NoChunk)
        section = AppendSection(path);
    TChunk chunk{TChunk::Value, raw, keyPath, value.Name, true};
    m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(EndOfSection(section)),
                    std::move(chunk));
}

bool TRegistryFile::DeleteValue(const QString& path, const QString& name) {
    // Every value chunk of the name goes, live or dead and under any section of the key. The
    // result tells whether the model had the value.
    const QString keyPath = NormalizedPath(path);
    // Earlier definitions go too: without the last one they would count again.
    std::erase_if(m_chunks, [&](const TChunk& chunk) {
        return chunk.Kind == TChunk::Value && chunk.KeyPath == keyPath &&
               chunk.ValueName.compare(name, Qt::CaseInsensitive) == 0;
    });
    return RemoveValue(path, name);
}

void TRegistryFile::StoreValue(const QString& path, const TRegistryValue& value) {
    // A matching name keeps its first spelling; only its type and data are replaced.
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

bool TRegistryFile::RemoveValue(const QString& path, const QString& name) {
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

void TRegistryFile::MarkValueDead(const QString& keyPath, const QString& name) {
    // Dead chunks are kept for output but are never rewritten by SetValue.
    for (TChunk& chunk : m_chunks) {
        if (chunk.Kind == TChunk::Value && chunk.KeyPath == keyPath &&
            chunk.ValueName.compare(name, Qt::CaseInsensitive) == 0)
            chunk.Live = false;
    }
}

// The last section line of the key that no deletion follows, or NoChunk.
std::size_t TRegistryFile::LiveSection(const QString& keyPath) const {
    // The scan runs from the end, so the newest live section wins.
    for (std::size_t i = m_chunks.size(); i-- > 0;) {
        const TChunk& chunk = m_chunks[i];
        if (chunk.Kind == TChunk::Section && chunk.Live && chunk.KeyPath == keyPath)
            return i;
    }
    return NoChunk;
}

// Where a new value of the section goes: after its last line that is not blank.
std::size_t TRegistryFile::EndOfSection(std::size_t section) const {
    // Any chunk that is neither blank nor a section line counts, comments included. For example,
    // chunks Section, Value, Blank, Value, Blank, Section give 4 for section 0.
    std::size_t end = section + 1;
    for (std::size_t i = section + 1; i < m_chunks.size(); ++i) {
        const TChunk::TKind kind = m_chunks[i].Kind;
        if (kind == TChunk::Section || kind == TChunk::DeletedSection)
            break;
        if (kind != TChunk::Blank)
            end = i + 1;
    }
    return end;
}

std::size_t TRegistryFile::AppendSection(const QString& path) {
    // In an empty file with m_hasHeader set, this yields Header, Blank, Section and Blank, and
    // returns 2.
    const bool hasHeaderLine = std::any_of(m_chunks.begin(), m_chunks.end(),
                                           [](const TChunk& c) { return c.Kind == TChunk::Header; });
    if (!hasHeaderLine && m_hasHeader) {
        m_chunks.insert(m_chunks.begin(), {TChunk{TChunk::Header, Encode({Header5}), {}, {}, false},
                                           TChunk{TChunk::Blank, LineEnd(), {}, {}, false}});
    }
    if (!m_chunks.empty() && m_chunks.back().Kind != TChunk::Blank)
        m_chunks.push_back(TChunk{TChunk::Blank, LineEnd(), {}, {}, false});
    m_chunks.push_back(
        TChunk{TChunk::Section, Encode({u'[' + path + u']'}), NormalizedPath(path), {}, true});
    m_chunks.push_back(TChunk{TChunk::Blank, LineEnd(), {}, {}, false});
    return m_chunks.size() - 2;
}

void TRegistryFile::DeleteKey(const QString& path) {
    // Each chunk is erased from a section line of the key or a subkey up to the next section or
    // deletion line. Deletion lines and the lines before the first section stay.
    const QString wanted = NormalizedPath(path);
    const QString prefix = wanted + u'\\';
    bool inDeletedSection = false;
    std::erase_if(m_chunks, [&](const TChunk& chunk) {
        if (chunk.Kind == TChunk::Section || chunk.Kind == TChunk::DeletedSection)
            inDeletedSection = chunk.Kind == TChunk::Section &&
                               (chunk.KeyPath == wanted || chunk.KeyPath.startsWith(prefix));
        return inDeletedSection;
    });
    // The blank line that adding a section at the end put before it goes with it.
    if (inDeletedSection && m_chunks.size() >= 2 && m_chunks.back().Kind == TChunk::Blank &&
        m_chunks[m_chunks.size() - 2].Kind != TChunk::Header)
        m_chunks.pop_back();
    // The model is updated after the chunks, removing the key and its subkeys and rebuilding
    // m_index.
    DeleteKeyTree(path);
}

void TRegistryFile::DeleteKeyTree(const QString& path) {
    // Positions in m_keys shift after the erase, so m_index is rebuilt from scratch. The remaining
    // section and value chunks of the tree become dead, so later writes start a fresh section.
    const QString wanted = NormalizedPath(path);
    const QString prefix = wanted + u'\\';
    const auto inTree = [&](const QString& p) { return p == wanted || p.startsWith(prefix); };
    std::erase_if(m_keys, [&](const TRegistryKeyEntry& key) { return inTree(NormalizedPath(key.Path)); });
    m_index.clear();
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        m_index.insert(NormalizedPath(m_keys[i].Path), i);
    for (TChunk& chunk : m_chunks) {
        if ((chunk.Kind == TChunk::Section || chunk.Kind == TChunk::Value) && inTree(chunk.KeyPath))
            chunk.Live = false;
    }
}

void TRegistryFile::AddIssue(int line, const QString& message) {
    // line is 1-based; for a joined continuation it is the first line.
    m_issues.push_back({line, message});
}
