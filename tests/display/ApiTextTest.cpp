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
         QString::fromLatin1("Pr\xFC"
                             "fstand"),
         "not UTF-8: Latin-1"},
        {"Ma\xC3", "Ma", "cut inside a character: that character goes"},
        {"", "", "empty"},
        {"abc\xE2\x80\xAE" "fdp.exe", "abc\\u202Efdp.exe", "right-to-left override shows"},
        {"a\xE2\x81\xA6" "b\xE2\x81\xA9", "a\\u2066b\\u2069", "isolates show"},
        {"zero\xE2\x80\x8B" "width\xEF\xBB\xBF", "zero\\u200Bwidth\\uFEFF",
         "zero-width characters show"},
        {"bell\x07\x1B[2J\n", "bell\\x07\\x1B[2J\\x0A", "controls show"},
    };
    for (const Case& c : cases) {
        char buffer[49] = {};
        std::memcpy(buffer, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ApiText(buffer, sizeof buffer), c.shown) << c.what;
    }
}

TEST(ApiTextTest, NeverReadsPastTheBuffer) {
    char unterminated[4] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(ApiText(unterminated, sizeof unterminated), "ABCD");
}

} // namespace
