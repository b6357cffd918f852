#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Conversion between Unicode and the numbered code pages of locale texts (1252, 1250, 932 ...),
// through iconv. A code page iconv does not know is treated as the system's ANSI code page.

// Whether iconv can convert the code page.
bool CodePageSupported(int ACodePage);

// Decodes bytes; a byte (sequence) that is not valid in the code page becomes U+FFFD and
// decoding goes on after it.
QString CodePageDecode(int ACodePage, QByteArrayView ABytes);

// Encodes text without a byte-order mark; a character the code page cannot represent becomes
// "?".
QByteArray CodePageEncode(int ACodePage, QStringView AText);
