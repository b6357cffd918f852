/*
 * Checks how ApiText turns a name held in a fixed-size byte buffer into display text. Valid UTF-8
 * is decoded as is. Bytes that are not UTF-8, control characters, and invisible or
 * direction-changing characters come back as backslash escapes, and a typed backslash is doubled
 * so it cannot pass for an escape. Each case is copied into a zeroed buffer, and the whole buffer
 * size is passed in.
 */
#include "display/ApiText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ApiTextTest, DecodesNamesAsTheyArrive) {
    struct Case {
        std::string bytes;
        QString shown;
        const char* what;
    } cases[] = {
        {"Logger", "Logger", "plain ASCII"},
        {"Pr\xC3\xBC"
         "fstand",
         QString::fromUtf8("Prüfstand"), "UTF-8"},
        {"Pr\xFC"
         "fstand",
         "Pr\\xFCfstand", "a byte that is not UTF-8 shows as an escape"},
        {"Body Control\xFF", "Body Control\\xFF", "a stray byte at the end is no cut character"},
        {"Body Control\\xFF", "Body Control\\\\xFF", "a typed escape is not taken for one"},
        {"Ma\xC3", "Ma\\xC3", "a lead byte in a name that did not fill the buffer"},
        {std::string(47, 'A') + "\xC3", QString(47, u'A'),
         "cut inside a character by the full buffer: that character goes"},
        {std::string(46, 'A') + "\xE2\x82", QString(46, u'A'), "cut after two of three bytes"},
        {std::string(47, 'A') + "\xFF", QString(47, u'A') + "\\xFF",
         "the full buffer ends in a byte that starts no character"},
        {"", "", "empty"},
        {"abc\xE2\x80\xAE" "fdp.exe", "abc\\u202Efdp.exe", "right-to-left override shows"},
        {"a\xE2\x81\xA6" "b\xE2\x81\xA9", "a\\u2066b\\u2069", "isolates show"},
        {"zero\xE2\x80\x8B" "width\xEF\xBB\xBF", "zero\\u200Bwidth\\uFEFF",
         "zero-width characters show"},
        {"bell\x07\x1B[2J\n", "bell\\x07\\x1B[2J\\x0A", "controls show"},
    };
    for (const Case& c : cases) {
        // Zero-filled, so every name shorter than 49 bytes ends in a zero. The "full buffer" cases
        // fill 48 bytes and leave only the last zero, and only there is a character cut at the end
        // dropped instead of escaped.
        char buffer[49] = {};
        std::memcpy(buffer, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ApiText(buffer, sizeof buffer), c.shown) << c.what;
    }
}

TEST(ApiTextTest, NeverReadsPastTheBuffer) {
    char unterminated[4] = {'A', 'B', 'C', 'D'};
    // There is no zero byte at all here, so the result can only stop at the given size of 4.
    EXPECT_EQ(ApiText(unterminated, sizeof unterminated), "ABCD");
}

} // namespace
