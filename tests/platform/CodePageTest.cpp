/*
 * Checks CodePageDecode and CodePageEncode, which convert between byte strings in a numbered code
 * page and Unicode text. Known characters must convert both ways. A byte with no mapping decodes
 * to U+FFFD, and a character with no mapping encodes as '?'. An unknown code page number falls
 * back to the system code page, and long input is converted completely.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, DecodesAndEncodesKnownCharacters) {
    struct Case {
        int codePage;
        QByteArray bytes;
        QString text;
    };
    // Each case is checked in both directions, so the bytes and the text must correspond exactly;
    // the last case requires empty input to give empty output from both calls.
    const Case cases[] = {
        {1252,
         QByteArray("\xDC"
                    "ber \x80 \xE4\xF6\xFC\xDF",
                    11),
         QString::fromUtf8("Über € äöüß")},
        {1250, QByteArray("\xB3\xF3\xBF", 3), QString::fromUtf8("łóż")},
        {1251, QByteArray("\xCF\xF0\xE8", 3), QString::fromUtf8("При")},
        {932, QByteArray("\x93\xFA\x96\x7B", 4), QString::fromUtf8("日本")},
        {65001, QByteArray("\xC3\x9C", 2), QString::fromUtf8("Ü")},
        {1252, QByteArray(), QString()},
    };
    for (const Case& c : cases) {
        // The code page is streamed into the failure message so that a failing case can be told
        // apart from the others.
        EXPECT_EQ(CodePageDecode(c.codePage, c.bytes), c.text) << c.codePage;
        EXPECT_EQ(CodePageEncode(c.codePage, c.text), c.bytes) << c.codePage;
    }
}

TEST(CodePage, InvalidInputIsReplacedAndConversionGoesOn) {
    // 0x81 is not assigned in 1252; a lead byte of 932 without its second byte is cut off.
    EXPECT_EQ(CodePageDecode(1252, QByteArray("a\x81"
                                              "b",
                                              3)),
              QString::fromUtf8("a\uFFFDb"));
    // A two-byte lead byte cut off at the end of the input still yields one replacement character
    // rather than being dropped or failing the call.
    EXPECT_EQ(CodePageDecode(932, QByteArray("a\x93", 2)), QString::fromUtf8("a\uFFFD"));
    EXPECT_EQ(CodePageDecode(65001, QByteArray("x\xFFy", 3)), QString::fromUtf8("x\uFFFDy"));

    EXPECT_EQ(CodePageEncode(1252, QString::fromUtf8("a\u0416b")), QByteArray("a?b"));
    EXPECT_EQ(CodePageEncode(1252, QString::fromUtf8("a\U0001F600b")), QByteArray("a?b"))
        << "a character outside the basic plane is one unmappable character";
    // A high surrogate with no low surrogate after it must also become a single '?', not two bytes
    // and not an abort.
    const QChar loneSurrogate[] = {QChar(u'a'), QChar(char16_t(0xD800)), QChar(u'b')};
    EXPECT_EQ(CodePageEncode(1252, QStringView(loneSurrogate, 3)), QByteArray("a?b"));
}

TEST(CodePage, UnknownCodePageFallsBackToTheSystemCodePage) {
    EXPECT_FALSE(CodePageSupported(12345));
    EXPECT_TRUE(CodePageSupported(1252));
    // Unknown 12345 gives the same result as 1252, which matches SystemAnsiCodePage() returning
    // 1252 in the locale table tests.
    EXPECT_EQ(CodePageDecode(12345, QByteArray("\xDC", 1)), QString::fromUtf8("Ü"));
    EXPECT_EQ(CodePageEncode(12345, QString::fromUtf8("Ü")), QByteArray("\xDC", 1));
}

TEST(CodePage, LongInputIsConvertedWhole) {
    // 100000 copies of one byte; the size is checked with ASSERT first, so a short result stops
    // the test before the element-wise comparison.
    QByteArray bytes(100000, '\xE4');
    const QString text = CodePageDecode(1252, bytes);
    ASSERT_EQ(text.size(), bytes.size());
    EXPECT_EQ(text, QString(bytes.size(), QChar(0xE4)));
    EXPECT_EQ(CodePageEncode(1252, text), bytes);
}

} // namespace
