/*
 * Checks DrawGradient, which fills a rectangle with bands running from a start to an end colour,
 * together with FillSolid and BlendColors. Each drawing test paints into an RGB32 image pre-filled
 * with magenta and reads pixels back: GreyRun collects the grey level along the colour run, and
 * pixels still magenta show where nothing was painted. goVertical runs the colours along x and
 * goHorizontal along y. The tests cover the three band curves (linear, gtRound1, gtRound2) in both
 * orientations, band edges on long runs, one-pixel and empty rectangles, clipping, and system
 * colours resolved through the application palette.
 */
#include "controls/KestGradient.h"
#include "controls/KestControls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Not a grey, so GreyRun flags it if a pixel was left unpainted along the run.
const QColor Untouched(0xFF, 0x00, 0xFF);

// A canvas pre-filled with a colour no gradient below produces, so pixels the
// routine should not touch can be told apart.
QImage Paint(int width, int height, const std::function<void(QPainter&)>& draw) {
    // Format_RGB32 holds no alpha, so pixels read back compare equal to opaque QColors.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Untouched);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// Grey level of every pixel along the colour run (row 0 or column 0).
std::vector<int> GreyRun(const QImage& image, TGradientOrientation orientation) {
    std::vector<int> values;
    // The run is the width for goVertical and the height for goHorizontal.
    const int n = orientation == goVertical ? image.width() : image.height();
    for (int i = 0; i < n; ++i) {
        const QColor c =
            orientation == goVertical ? image.pixelColor(i, 0) : image.pixelColor(0, i);
        // A black-to-white run must stay grey; on a mismatch the index is reported but the red
        // value is still recorded so the length stays right.
        EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << "pixel " << i;
        values.push_back(c.red());
    }
    return values;
}

QImage BlackToWhite(int extent, int across, TGradientOrientation orientation, TGradientType type) {
    // extent is the run length and across the other side; orientation decides which becomes width
    // and which height.
    const QSize size = orientation == goVertical ? QSize(extent, across) : QSize(across, extent);
    return Paint(size.width(), size.height(), [&](QPainter& p) {
        DrawGradient(p, QRect(QPoint(0, 0), size), clBlack, clWhite, orientation, type);
    });
}

// Expected grey levels for a ten-pixel black-to-white run of one gradient type.
struct TenPixelCase {
    TGradientType type;
    std::vector<int> values;
};

class TenPixelGradient
    : public ::testing::TestWithParam<std::tuple<TenPixelCase, TGradientOrientation>> {};

TEST_P(TenPixelGradient, GivesTheBandValues) {
    const auto& [t, orientation] = GetParam();
    const QImage image = BlackToWhite(10, 3, orientation, t.type);
    EXPECT_EQ(GreyRun(image, orientation), t.values);
    // Every band spans the whole rectangle across the run.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int along = orientation == goVertical ? x : y;
            // Every pixel across the run must equal the run value at its position, so each band
            // fills the full other side.
            EXPECT_EQ(image.pixelColor(x, y).red(), t.values[static_cast<size_t>(along)]);
        }
}

INSTANTIATE_TEST_SUITE_P(
    BlackToWhite, TenPixelGradient,
    ::testing::Combine(
        ::testing::Values(TenPixelCase{gtLinear, {0, 28, 57, 85, 113, 142, 170, 198, 227, 255}},
                          TenPixelCase{gtRound1, {0, 3, 12, 28, 49, 75, 105, 139, 176, 215}},
                          TenPixelCase{gtRound2, {0, 40, 79, 116, 150, 180, 206, 227, 243, 252}}),
        ::testing::Values(goVertical, goHorizontal)));

TEST(BandedGradient, Extent256GivesOnePixelBands) {
    // With 256 pixels each pixel is its own band, so linear level i equals the pixel index.
    const std::vector<int> linear = GreyRun(BlackToWhite(256, 1, goVertical, gtLinear), goVertical);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(linear[static_cast<size_t>(i)], i);

    // gtRound1 ends at 253 on the last pixel, while gtRound2 already reaches 255 at pixel 254.
    const std::vector<int> round1 = GreyRun(BlackToWhite(256, 1, goVertical, gtRound1), goVertical);
    EXPECT_EQ(round1.front(), 0);
    EXPECT_EQ(round1[127], 74);
    EXPECT_EQ(round1.back(), 253);

    const std::vector<int> round2 =
        GreyRun(BlackToWhite(256, 1, goHorizontal, gtRound2), goHorizontal);
    EXPECT_EQ(round2.front(), 0);
    EXPECT_EQ(round2[127], 179);
    EXPECT_EQ(round2[254], 255);
}

TEST(BandedGradient, Extent600Gives256BandsEndingOnTheFarEdge) {
    for (TGradientOrientation orientation : {goVertical, goHorizontal}) {
        const std::vector<int> run =
            GreyRun(BlackToWhite(600, 1, orientation, gtLinear), orientation);
        // With 256 linear bands from black to white band i has grey level i, so
        // the level at a pixel tells which band covers it.
        std::vector<int> farEdges;
        // A change of level is the first pixel of the next band and so the exclusive far edge of
        // the band before; levels must rise by exactly one.
        for (size_t x = 1; x < run.size(); ++x) {
            if (run[x] != run[x - 1]) {
                EXPECT_EQ(run[x], run[x - 1] + 1) << "at pixel " << x;
                farEdges.push_back(static_cast<int>(x));
            }
        }
        // The last band ends at the end of the run, making 256 edges in all.
        farEdges.push_back(static_cast<int>(run.size()));
        ASSERT_EQ(farEdges.size(), 256u);
        // 600 / 256 = 2.34 -> 2, 1200 / 256 = 4.69 -> 5, 1800 / 256 = 7.03 -> 7, so bands are two
        // or three pixels wide.
        EXPECT_EQ(farEdges[0], 2);
        EXPECT_EQ(farEdges[1], 5);
        EXPECT_EQ(farEdges[2], 7);
        EXPECT_EQ(farEdges[254], 598);
        EXPECT_EQ(farEdges[255], 600);
        for (int i = 0; i < 256; ++i) // (i + 1) * 600 / 256, halves up
            EXPECT_EQ(farEdges[static_cast<size_t>(i)], ((i + 1) * 1200 + 256) / 512);
    }
}

TEST(BandedGradient, OnePixelExtentIsTheStartColour) {
    for (TGradientType type : {gtLinear, gtRound1, gtRound2})
        for (TGradientOrientation orientation : {goVertical, goHorizontal}) {
            const QImage image = Paint(1, 1, [&](QPainter& p) {
                // The start colour wins on a one-pixel run although the end is white, for every
                // type and orientation.
                DrawGradient(p, QRect(0, 0, 1, 1), RGB(10, 20, 30), clWhite, orientation, type);
            });
            EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30)) << int(type);
        }
}

TEST(BandedGradient, ChannelsRunIndependentlyAndDownwards) {
    // Start above end in one channel, below in another: each channel follows its own run.
    const QImage image = Paint(10, 1, [](QPainter& p) {
        // Red falls 255 -> 0 while green rises 0 -> 255 and blue stays 90, so red + green = 255
        // holds at each pixel.
        DrawGradient(p, QRect(0, 0, 10, 1), RGB(255, 0, 90), RGB(0, 255, 90), goVertical, gtLinear);
    });
    for (int x = 0; x < 10; ++x) {
        const QColor c = image.pixelColor(x, 0);
        EXPECT_EQ(c.red(), 255 - c.green()) << x;
        EXPECT_EQ(c.blue(), 90);
    }
    // Pixel 1 is the second of ten bands: 255 - 28 = 227 red and 28 green, the same step as the
    // linear table.
    EXPECT_EQ(image.pixelColor(1, 0), QColor(227, 28, 90));
}

TEST(BandedGradient, PaintsOnlyInsideTheRectangle) {
    const QImage image = Paint(20, 20, [](QPainter& p) {
        // The rectangle covers x 5 to 14 and y 6 to 13; horizontal orientation runs its eight
        // bands down those rows.
        DrawGradient(p, QRect(5, 6, 10, 8), clBlack, clWhite, goHorizontal, gtRound2);
    });
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 6 && y < 14;
            EXPECT_EQ(image.pixelColor(x, y) != Untouched, inside) << x << "," << y;
        }
    // The top-left pixel of the rectangle is in the first band, exact black.
    EXPECT_EQ(image.pixelColor(5, 6), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(14, 13).red(), 250); // 8-band sine run: k = 981 in the last band
}

TEST(BandedGradient, EmptyOrInvertedRectanglePaintsNothing) {
    // Zero width, zero height, and negative width or height must all leave the canvas as it was,
    // in both orientations.
    for (const QRect& r :
         {QRect(3, 3, 0, 5), QRect(3, 3, 5, 0), QRect(8, 8, -4, 3), QRect(8, 8, 3, -4)})
        for (TGradientOrientation orientation : {goVertical, goHorizontal}) {
            const QImage image = Paint(12, 12, [&](QPainter& p) {
                DrawGradient(p, r, clBlack, clWhite, orientation, gtLinear);
                // The second call, with equal colours, covers the one-fill case on an empty
                // rectangle too.
                DrawGradient(p, r, clRed, clRed, orientation, gtLinear);
            });
            QImage blank(12, 12, QImage::Format_RGB32);
            blank.fill(Untouched);
            EXPECT_EQ(image, blank);
        }
}

TEST(BandedGradient, EqualColoursGiveOneSolidFill) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Active, QPalette::Button, QColor(12, 34, 56));
    // Taken before setPalette, so it holds the original palette to restore.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(palette);
    for (TGradientType type : {gtLinear, gtRound1, gtRound2})
        for (TGradientOrientation orientation : {goVertical, goHorizontal}) {
            const QImage image = Paint(30, 30, [&](QPainter& p) {
                // clBtnFace resolves to (12, 34, 56) through the changed palette, so the two ends
                // are equal once resolved and the whole 30 x 30 area must be that one colour.
                DrawGradient(p, QRect(0, 0, 30, 30), clBtnFace, RGB(12, 34, 56), orientation, type);
            });
            QImage expected(30, 30, QImage::Format_RGB32);
            expected.fill(QColor(12, 34, 56));
            EXPECT_EQ(image, expected) << int(type);
        }
    QApplication::setPalette(saved);
}

TEST(FillSolidTest, FillsOpaquelyAndLeavesTheBackgroundAsItWas) {
    const QImage image = Paint(10, 10, [](QPainter& p) {
        p.setBackground(QColor(1, 2, 3));
        p.setOpacity(1.0);
        FillSolid(p, QRect(2, 2, 3, 4), RGB(200, 100, 50));
        // Checked inside the callback while the painter is still active: FillSolid must leave the
        // painter's background as it found it.
        EXPECT_EQ(p.background().color(), QColor(1, 2, 3));
    });
    EXPECT_EQ(image.pixelColor(2, 2), QColor(200, 100, 50));
    EXPECT_EQ(image.pixelColor(4, 5), QColor(200, 100, 50));
    // QRect(2, 2, 3, 4) covers x 2 to 4 and y 2 to 5, so (5, 5) and (4, 6) lie just outside it.
    EXPECT_EQ(image.pixelColor(5, 5), Untouched);
    EXPECT_EQ(image.pixelColor(4, 6), Untouched);
}

TEST(BandedGradient, HonoursThePaintersClip) {
    const QImage image = Paint(10, 10, [](QPainter& p) {
        p.setClipRect(QRect(0, 0, 5, 10));
        DrawGradient(p, QRect(0, 0, 10, 10), clBlack, clWhite, goVertical, gtLinear);
    });
    // x = 4 is the fifth of ten linear bands, level 113 as in the table; x = 5 falls outside the
    // clip.
    EXPECT_EQ(image.pixelColor(4, 4).red(), 113);
    EXPECT_EQ(image.pixelColor(5, 4), Untouched);
}

struct BlendCase {
    TColor a, b;
    int percent;
    TColor expected;
};

class BlendColorsTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendColorsTest, MixesByPercent) {
    const BlendCase t = GetParam();
    EXPECT_EQ(BlendColors(t.a, t.b, t.percent), t.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendColorsTest,
    ::testing::Values(BlendCase{clWhite, clBlack, 25, RGB(64, 64, 64)},
                      BlendCase{clWhite, clBlack, 100, clWhite},
                      BlendCase{clWhite, clBlack, 0, clBlack},
                      BlendCase{RGB(255, 0, 0), RGB(0, 0, 255), 50, RGB(128, 0, 128)},
                      BlendCase{RGB(10, 20, 30), RGB(200, 100, 50), 30, RGB(143, 76, 44)},
                      // above 100 percent the channels saturate instead of wrapping
                      BlendCase{clWhite, clBlack, 150, clWhite},
                      // below 0 they stop at black
                      BlendCase{clBlack, clWhite, 150, clBlack}));

TEST(BlendColorsSystem, ResolvesSystemColoursFirst) {
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::Button, QColor(200, 200, 200));
    QApplication::setPalette(palette);
    // The system colour is resolved before mixing: Button is 200 grey, and 200 * 50 / 100 = 100
    // per channel.
    EXPECT_EQ(BlendColors(clBtnFace, clBlack, 50), RGB(100, 100, 100));
    QApplication::setPalette(saved);
}

} // namespace
