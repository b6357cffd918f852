/*
 * Checks TFileVersion: reading the four numbers stamped into an executable, with the running test
 * program as the stamped file, parsing them from text and from a double, and formatting them with
 * a dot in any locale. It also checks comparisons, which are all false when either side is
 * invalid, and CheckVersion's test for a minimum version given as numbers or as text.
 * ProgramVersionText and FileCopyright are checked against the same stamp.
 */
#include "utils/FileVersion.h"
#include "utils/ProgramVersion.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

// This test program is stamped 3.0.1.5 by the build.
const std::string kStamped = "/proc/self/exe";

// Folds all four fields and the validity flag into one string, so each case is a single comparison
// and a failure shows every field.
std::string Numbers(const TFileVersion& v) {
    return std::to_string(v.m_major) + "," + std::to_string(v.m_minor) + "," +
           std::to_string(v.m_revision) + "," + std::to_string(v.m_build) +
           (v.m_isValid ? " valid" : " invalid");
}

} // namespace

TEST(FileVersion, ReadFromStampedAndUnstampedFiles) {
    const TFileVersion stamped = TFileVersion::Create(kStamped);
    EXPECT_EQ(Numbers(stamped), "3,0,1,5 valid");
    EXPECT_EQ(stamped.AsString(4), "3.0.1.5");
    EXPECT_EQ(stamped.AsString(2), "3.0");
    // AsString takes how many numbers to show: 0 or less gives an empty string, and ToString(9)
    // stops at the four there are.
    EXPECT_EQ(stamped.AsString(0), "");
    EXPECT_EQ(stamped.AsString(-1), "");
    EXPECT_EQ(stamped.ToString(9), "3.0.1.5");

    for (const char* file : {"/bin/true", "/nonexistent/file"}) {
        const TFileVersion none = TFileVersion::Create(file);
        // A file with no stamp and a missing file both end as zeros and invalid, whereas the
        // default-constructed version has -1 in every field.
        EXPECT_EQ(Numbers(none), "0,0,0,0 invalid") << file;
        EXPECT_EQ(none.AsString(4), "?");
    }
    EXPECT_EQ(Numbers(TFileVersion()), "-1,-1,-1,-1 invalid");
}

TEST(FileVersion, ParsesTextAndNumbers) {
    struct TCase {
        TFileVersion Version;
        const char* Expected;
    };
    // Text past four parts is dropped. A part that is not a number becomes -1 and makes the
    // version invalid, as a negative major does. A double splits at the point and takes the digits
    // after it as written, so 3.25 gives minor 25 and 3.1 gives minor 1.
    const TCase cases[] = {
        {TFileVersion("3.1"), "3,1,0,0 valid"},
        {TFileVersion("3.0.1.5.9"), "3,0,1,5 valid"},
        {TFileVersion("3.x"), "3,-1,0,0 invalid"},
        {TFileVersion(""), "-1,0,0,0 invalid"},
        {TFileVersion("3..1"), "3,-1,1,0 invalid"},
        {TFileVersion("-3.1"), "-3,1,0,0 invalid"},
        {TFileVersion(3.1), "3,1,0,0 valid"},
        {TFileVersion(2.0), "2,0,0,0 valid"},
        {TFileVersion(3.25), "3,25,0,0 valid"},
        {TFileVersion(std::nan("")), "-1,0,0,0 invalid"},
        {TFileVersion(1e300), "-1,0,0,0 invalid"},
        {TFileVersion::Create(1, 2, 3, 4), "1,2,3,4 valid"},
        {TFileVersion::Create(1, 2, -3, 4), "1,2,-3,4 invalid"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Numbers(c.Version), c.Expected) << c.Expected;
}

TEST(FileVersion, NumbersUseADotWhateverTheLocale) {
    // A locale with a decimal comma, where one is installed; the C locale otherwise.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(TFileVersion(3.1).AsString(4), "3.1.0.0");
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(FileVersion, Comparisons) {
    const TFileVersion v3150 = TFileVersion::Create(3, 1, 5, 0);
    const TFileVersion v3151 = TFileVersion::Create(3, 1, 5, 1);
    EXPECT_TRUE(v3150 < v3151 && v3150 <= v3151 && v3150 != v3151);
    EXPECT_FALSE(v3150 > v3151 || v3150 >= v3151 || v3150 == v3151);
    EXPECT_TRUE(v3150 == TFileVersion("3.1.5") && v3150 >= TFileVersion("3.1.5"));
    EXPECT_TRUE(TFileVersion::Create(4, 0, 0, 0) > v3151);

    // Against a number only major and minor count.
    EXPECT_TRUE(v3150 == 3.1 && v3150 >= 3.1 && v3150 <= 3.1);
    EXPECT_FALSE(v3150 != 3.1 || v3150 < 3.1 || v3150 > 3.1);
    EXPECT_TRUE(v3150 > 3.0 && v3150 != 3.0 && v3150 < 3.2);

    // Either side not valid: all six false.
    const TFileVersion invalid("3.x");
    for (const auto& [a, b] : {std::pair{v3150, invalid}, std::pair{invalid, v3150},
                               std::pair{invalid, invalid}}) {
        // != is false here as well, so it is not simply the negation of ==.
        EXPECT_FALSE(a == b || a != b || a < b || a <= b || a > b || a >= b);
    }
    EXPECT_FALSE(invalid == 3.1 || invalid != 3.1 || invalid < 3.1 || invalid <= 3.1 ||
                 invalid > 3.1 || invalid >= 3.1);
    const double nan = std::nan("");
    EXPECT_FALSE(v3150 == nan || v3150 != nan || v3150 < nan || v3150 >= nan);
}

TEST(FileVersion, CheckVersion) {
    const TFileVersion v = TFileVersion::Create(3, 1, 0, 0);
    EXPECT_TRUE(v.CheckVersion(3, 1));
    EXPECT_TRUE(v.CheckVersion(3, 0, 9));
    EXPECT_FALSE(v.CheckVersion(3, 1, 0, 1));
    EXPECT_FALSE(v.CheckVersion(3, 2));
    EXPECT_FALSE(TFileVersion("x").CheckVersion(0, 0));

    struct TCase {
        const char* Text;
        bool Default;
        bool Expected;
    };
    const TCase cases[] = {
        {"3.1", false, true},   {"3.1.0.1", true, false}, {"2.9.9", false, true},
        {"3", false, false},    {"3", true, true},        {"3.1.0.0.0", true, true},
        {"3.x", false, false},  {"3.x", true, true},      {"", true, true},
    };
    // Text with two or more usable numbers is compared whatever Default says. A lone number, a
    // part that is not a number, or empty text returns Default instead.
    for (const TCase& c : cases)
        EXPECT_EQ(v.CheckVersion(c.Text, c.Default), c.Expected) << c.Text;
}

TEST(ProgramVersion, NamesTheStampedVersionAndCopyright) {
    EXPECT_EQ(ProgramVersionText("test_utils"), "test_utils 3.0.1.5\nCopyright \u00A9 2026 Test\n");
    EXPECT_EQ(FileCopyright("/bin/true"), u"");
}
