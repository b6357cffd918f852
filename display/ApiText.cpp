#include "display/ApiText.h"

#include <QByteArrayView>
#include <QList>
#include <QStringDecoder>

#include <cstring>

namespace {

bool DecodeUtf8(QByteArrayView bytes, QString* text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString Decode(QByteArrayView bytes) {
    QString decoded;
    if (DecodeUtf8(bytes, &decoded))
        return decoded;
    // A UTF-8 sequence cut at the end of the buffer: drop the incomplete character.
    for (qsizetype cut = 1; cut <= 3 && cut < bytes.size(); ++cut) {
        if ((static_cast<unsigned char>(bytes[bytes.size() - cut]) & 0xC0) != 0x80) {
            if (DecodeUtf8(bytes.first(bytes.size() - cut), &decoded))
                return decoded;
            break;
        }
    }
    return QString::fromLatin1(bytes);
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
    return VisibleControls(Decode(QByteArrayView(text, static_cast<qsizetype>(length))));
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
