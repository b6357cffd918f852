/*
 * Checks the colour helpers: the rounding integer MulDiv, packing of explicit colours with red in
 * the low byte, conversion to and from QColor, and resolution of system colours through a
 * QPalette. System colours are checked two ways: against a palette passed in explicitly, where
 * every role has its own colour, and against the application palette, which the tests change and
 * then restore. Unknown system indexes and the special values clNone and clDefault are expected to
 * map to fixed fallbacks.
 */
#include "controls/KestColor.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// One MulDiv row, a * b / c rounded to expected; the last two rows in the table use -1 as the
// result both for a zero divisor and for a quotient that does not fit an int.
struct MulDivCase {
    int a, b, c, expected;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalvesAwayFromZero) {
    const MulDivCase t = GetParam();
    // The streamed operands go into the failure message, so a failing row can be found without
    // decoding the parameter index.
    EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << " * " << t.b << " / " << t.c;
}

// The 2e9 * 2e9 row only passes if the product is held wider than 32 bits before dividing; 2e9 * 4
// = 8e9 cannot fit an int and yields -1.
INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest,
                         ::testing::Values(MulDivCase{1, 1, 2, 1},        // +0.5 -> 1
                                           MulDivCase{-1, 1, 2, -1},      // -0.5 -> -1
                                           MulDivCase{1, -1, 2, -1},      // sign from b
                                           MulDivCase{-1, -1, 2, 1},      // both negative
                                           MulDivCase{1, 1, -2, -1},      // sign from c
                                           MulDivCase{3, 1, 2, 2},        // 1.5 -> 2
                                           MulDivCase{-3, 1, 2, -2},      // -1.5 -> -2
                                           MulDivCase{5, 1, 4, 1},        // 1.25 -> 1
                                           MulDivCase{7, 1, 4, 2},        // 1.75 -> 2
                                           MulDivCase{-7, 1, 4, -2},      // -1.75 -> -2
                                           MulDivCase{120, 144, 96, 180}, // DPI scaling
                                           MulDivCase{15, 120, 96, 19},   // 18.75 -> 19
                                           MulDivCase{2, 600, 256, 5},    // 4.6875 -> 5
                                           MulDivCase{0, 12345, 7, 0},
                                           // the product overflows 32 bits, the quotient does not
                                           MulDivCase{2000000000, 2000000000, 2000000000,
                                                      2000000000},
                                           MulDivCase{-2000000000, 3, 4, -1500000000},
                                           MulDivCase{1, 1, 0, -1},            // division by zero
                                           MulDivCase{2000000000, 4, 1, -1})); // result overflows

TEST(TColorTest, ExplicitColoursKeepRedInTheLowByte) {
    // 0x00563412 shows the layout: blue in bits 16 to 23, green in 8 to 15, red in 0 to 7, and a
    // zero top byte for an explicit colour.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    // HexColor takes 0xRRGGBB as written, so its packed value has red and blue swapped relative to
    // the literal.
    EXPECT_EQ(HexColor(0xA0A0A4), RGB(0xA0, 0xA0, 0xA4));
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
    EXPECT_FALSE(IsSystemColor(clWhite));
    EXPECT_TRUE(IsSystemColor(clBtnFace));
    // An explicit colour passes through ColorToRGB unchanged.
    EXPECT_EQ(ColorToRGB(RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(ToQColor(HexColor(0x94B2CC)), QColor(0x94, 0xB2, 0xCC));
    EXPECT_EQ(FromQColor(QColor(0xFF, 0x81, 0x18)), HexColor(0xFF8118));
}

// A system colour and the palette group and role it is expected to be read from.
struct SystemColorCase {
    TColor color;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

class SystemColorTest : public ::testing::TestWithParam<SystemColorCase> {};

// Every role gets a distinct colour so a wrong lookup cannot pass by accident.
QPalette DistinctPalette() {
    // n counts up across all groups and roles, so red = n alone makes every entry differ while n
    // stays below 256.
    QPalette p;
    int n = 1;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role, ++n)
            p.setColor(group, static_cast<QPalette::ColorRole>(role),
                       QColor(n, 255 - n, n * 3 % 256));
    return p;
}

TEST_P(SystemColorTest, ResolvesThroughThePalette) {
    const SystemColorCase t = GetParam();
    const QPalette palette = DistinctPalette();
    // Both the QColor path and the packed TColor path must land on the exact entry for the listed
    // group and role.
    EXPECT_EQ(ToQColor(t.color, palette), palette.color(t.group, t.role));
    EXPECT_EQ(ColorToRGB(t.color, palette), FromQColor(palette.color(t.group, t.role)));
}

// clGrayText is the one role read from the Disabled group; every other row reads Active.
INSTANTIATE_TEST_SUITE_P(
    Roles, SystemColorTest,
    ::testing::Values(SystemColorCase{clWindow, QPalette::Active, QPalette::Base},
                      SystemColorCase{clWindowText, QPalette::Active, QPalette::Text},
                      SystemColorCase{clBtnFace, QPalette::Active, QPalette::Button},
                      SystemColorCase{clBtnShadow, QPalette::Active, QPalette::Dark},
                      SystemColorCase{clBtnHighlight, QPalette::Active, QPalette::Light},
                      SystemColorCase{clBtnText, QPalette::Active, QPalette::ButtonText},
                      SystemColorCase{clHighlight, QPalette::Active, QPalette::Highlight},
                      SystemColorCase{clGrayText, QPalette::Disabled, QPalette::Text},
                      SystemColorCase{clInfoBk, QPalette::Active, QPalette::ToolTipBase},
                      SystemColorCase{clHotLight, QPalette::Active, QPalette::Link}));

TEST(TColorTest, SystemColourFollowsAPaletteChange) {
    // The application palette is process-wide and later tests read it, so it is restored at the
    // end; EXPECT failures do not skip the restore.
    const QPalette saved = QApplication::palette();
    QPalette p = saved;
    p.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
    QApplication::setPalette(p);
    // With no palette argument ColorToRGB reads the application palette at each call, so the
    // second setPalette must show in the second result.
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(1, 2, 3));
    p.setColor(QPalette::Active, QPalette::Button, QColor(4, 5, 6));
    QApplication::setPalette(p);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(4, 5, 6));
    QApplication::setPalette(saved);
}

TEST(TColorTest, UnknownSystemIndexAndSpecialValuesDoNotCrash) {
    const QPalette palette = DistinctPalette();
    // 0xFE has no mapping and falls back to the Active Window colour.
    EXPECT_EQ(ColorToRGB(SystemColorFlag | 0xFE, palette),
              FromQColor(palette.color(QPalette::Active, QPalette::Window)));
    // clNone resolves to black, clDefault to the Active Base colour.
    EXPECT_EQ(ColorToRGB(clNone, palette), clBlack);
    EXPECT_EQ(ColorToRGB(clDefault, palette),
              FromQColor(palette.color(QPalette::Active, QPalette::Base)));
}

} // namespace
