#include "display/ApiText.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <cstring>

namespace {

bool DecodeUtf8(QByteArrayView bytes, QString* text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString ApiText(const char* text, std::size_t bufferSize) {
    const std::size_t length = strnlen(text, bufferSize);
    const QByteArrayView bytes(text, static_cast<qsizetype>(length));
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
