#include "display/ApiText.h"

#include <QByteArrayView>
#include <QList>

#include <cstring>

namespace {

// The code point of the valid UTF-8 sequence at bytes[i] and its length; 0 when there is none
// (an overlong form, a surrogate, a value beyond U+10FFFF, a missing continuation byte).
qsizetype DecodeOne(QByteArrayView bytes, qsizetype i, char32_t* code) {
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    const qsizetype length = lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    if (length == 0 || i + length > bytes.size())
        return 0;
    char32_t value = lead & (0x7F >> length);
    for (qsizetype k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

// Whether the bytes from `start` on are the beginning of a multi-byte character that the end of
// a full buffer cut: a lead byte and fewer continuation bytes than it announces.
bool IsCutCharacter(QByteArrayView bytes, qsizetype start) {
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const qsizetype wanted = lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    const qsizetype present = bytes.size() - start;
    if (wanted == 0 || present >= wanted)
        return false;
    for (qsizetype k = start + 1; k < bytes.size(); ++k)
        if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80)
            return false;
    return true;
}

// UTF-8 as it is; a byte that is no part of a UTF-8 character as \xHH and a backslash as \\,
// so that neither a stray byte nor a typed escape can pass for another name. Only a character
// cut by the end of a full buffer is left out.
QString Decode(QByteArrayView bytes, bool bufferFull) {
    QString decoded;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (bufferFull && IsCutCharacter(bytes, i))
            break;
        char32_t code = 0;
        const qsizetype length = DecodeOne(bytes, i, &code);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            decoded += QStringLiteral("\\x") +
                       QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
            continue;
        }
        if (code == U'\\')
            decoded += QStringLiteral("\\\\");
        else if (QChar::requiresSurrogates(code))
            decoded.append(QChar(QChar::highSurrogate(code))).append(QChar(QChar::lowSurrogate(code)));
        else
            decoded += QChar(static_cast<char16_t>(code)); // fromUcs4 would drop a U+FEFF
        i += length;
    }
    return decoded;
}

// Characters that act on the text instead of showing: controls, bidirectional and zero-width
// format characters, line and paragraph separators.
bool IsInvisibleControl(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString ApiText(const char* text, std::size_t bufferSize) {
    const std::size_t length = strnlen(text, bufferSize);
    return VisibleControls(Decode(QByteArrayView(text, static_cast<qsizetype>(length)),
                                  bufferSize > 0 && length + 1 >= bufferSize));
}

QString VisibleControls(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (!IsInvisibleControl(c)) {
            shown.append(QString::fromUcs4(&c, 1));
            continue;
        }
        const QString digits = QString::number(static_cast<uint>(c), 16).toUpper();
        shown.append(c < 0x80 ? QStringLiteral("\\x") + digits.rightJustified(2, u'0')
                              : QStringLiteral("\\u") + digits.rightJustified(4, u'0'));
    }
    return shown;
}
