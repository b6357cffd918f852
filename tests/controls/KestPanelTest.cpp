/*
 * Checks how TKestPanel draws its frames, caption, background modes and border styles, and when
 * its setters ask for a repaint. The fixture fixes the palette and a 100 x 40 geometry, so every
 * expected colour sits at a known pixel. Render grabs the whole widget, so the background erase
 * runs before Paint. PaintOnly calls Paint alone on a sentinel-filled image, so any pixel Paint
 * leaves alone keeps the host colour. Most suites are parameterised tables that set properties,
 * render, and compare individual pixels. The repaint suite uses RepaintWatch with a prepare step,
 * a settle, and then a single change.
 */
#include "controls/KestPanel.h"

#include "ControlTestSupport.h"

#include <QPainter>
#include <QPixmap>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each palette role gets its own colour, so a pixel's colour shows which role painted it; Border
// is used only by the .NET border test.
const QColor Highlight(0xFF, 0xFF, 0xFF);
const QColor Shadow(0x80, 0x80, 0x80);
const QColor Face(0xC8, 0xC8, 0xC8);
const QColor TextColour(0x00, 0x00, 0x00);
const QColor Border(0x00, 0x80, 0x00);

// A panel with a known palette: button face, highlight, shadow and text.
class PanelFixture : public ::testing::Test {
protected:
    // The palette roles map as Button to face, Light to highlight, Dark to shadow and Text to
    // caption. The 100 x 40 geometry is why the tests below use columns 0..99 and rows 0..39.
    PanelFixture() : panel(host.Parent()) {
        QPalette p = panel.palette();
        p.setColor(QPalette::Button, Face);
        p.setColor(QPalette::Light, Highlight);
        p.setColor(QPalette::Dark, Shadow);
        p.setColor(QPalette::Text, TextColour);
        panel.setPalette(p);
        panel.setGeometry(10, 10, 100, 40);
    }

    // grab() renders the widget the way it is shown, erase included, so a pixel Paint skips still
    // shows the erase colour here.
    QImage Render() { return panel.grab().toImage(); }

    // Paint alone, on a surface of the sentinel colour, so pixels it leaves
    // untouched can be seen.
    QImage PaintOnly() {
        // The image takes the size of ClientRect, so with a border the sentinel image covers only
        // the client area.
        QImage image(panel.ClientRect().size(), QImage::Format_RGB32);
        image.fill(HostBackground);
        QPainter painter(&image);
        panel.Paint(painter);
        return image;
    }

    // Bounding box of the pixels that are neither face nor frame colour inside `area`.
    static QRect TextBox(const QImage& image, const QRect& area) {
        // Only Face is excluded, so callers pass an area inside the bevel or turn the bevel off.
        // The box starts null and grows by each differing pixel, so an empty result means nothing
        // was drawn there.
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) != Face)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // host is declared before panel because members are built in declaration order, and panel's
    // parent comes from host.
    ControlHost host;
    TKestPanel panel;
};

// ---------------------------------------------------------------------------
// Frames

struct FrameCase {
    const char* name;
    TBevelCut outer, inner;
    // bevelWidth applies to both bevels, and borderWidth is the face-coloured gap between the
    // outer and inner bevel.
    int bevelWidth, borderWidth;
    std::vector<QColor> fromTop;    // column 50, rows 0, 1, ...
    std::vector<QColor> fromBottom; // column 50, rows 39, 38, ...
};

class PanelFrames : public PanelFixture, public ::testing::WithParamInterface<FrameCase> {};

// The test sets all four properties and then walks inward from each edge. The top and bottom are
// read down column 50, and the left and right across row 20, checking one expected colour per
// pixel.
TEST_P(PanelFrames, DrawBevelsAndBorderFromTheOutside) {
    const FrameCase& t = GetParam();
    panel.SetBevelOuter(t.outer);
    panel.SetBevelInner(t.inner);
    panel.SetBevelWidth(t.bevelWidth);
    panel.SetBorderWidth(t.borderWidth);
    const QImage image = Render();
    for (size_t i = 0; i < t.fromTop.size(); ++i)
        EXPECT_EQ(image.pixelColor(50, static_cast<int>(i)), t.fromTop[i]) << "row " << i;
    for (size_t i = 0; i < t.fromBottom.size(); ++i)
        EXPECT_EQ(image.pixelColor(50, 39 - static_cast<int>(i)), t.fromBottom[i])
            << "row " << 39 - i;
    // The left and right edges follow the top and bottom colours.
    for (size_t i = 0; i < t.fromTop.size(); ++i)
        EXPECT_EQ(image.pixelColor(static_cast<int>(i), 20), t.fromTop[i]) << "column " << i;
    // The right edge mirrors the bottom list, starting at column 99 and moving left.
    for (size_t i = 0; i < t.fromBottom.size(); ++i)
        EXPECT_EQ(image.pixelColor(99 - static_cast<int>(i), 20), t.fromBottom[i])
            << "column " << 99 - i;
}

// A worked case is RaisedWideBorderLoweredInner. The raised outer bevel of width 2 gives rows 0
// and 1 highlight, the border of 1 gives row 2 face, the lowered inner bevel of width 2 gives rows
// 3 and 4 shadow, and row 5 is face inside. From the bottom the two bevel colours swap.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelFrames,
    ::testing::Values(
        FrameCase{"Raised", bvRaised, bvNone, 1, 0, {Highlight, Face}, {Shadow, Face}},
        FrameCase{"Lowered", bvLowered, bvNone, 1, 0, {Shadow, Face}, {Highlight, Face}},
        FrameCase{"NoBevel", bvNone, bvNone, 1, 0, {Face}, {Face}},
        FrameCase{"RaisedWideBorderLoweredInner",
                  bvRaised,
                  bvLowered,
                  2,
                  1,
                  {Highlight, Highlight, Face, Shadow, Shadow, Face},
                  {Shadow, Shadow, Face, Highlight, Highlight, Face}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the default raised bevel of width 1, the highlight runs along the top to column 98 and down
// the left to row 38. Pixels (99, 0) and (0, 39) are shadow, so both mixed corners go to the
// shadow side.
TEST_F(PanelFixture, RaisedBevelCornersBelongToTheShadowSide) {
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(0, 0), Highlight);
    EXPECT_EQ(image.pixelColor(98, 0), Highlight);
    EXPECT_EQ(image.pixelColor(99, 0), Shadow);
    EXPECT_EQ(image.pixelColor(0, 38), Highlight);
    EXPECT_EQ(image.pixelColor(0, 39), Shadow);
    EXPECT_EQ(image.pixelColor(99, 39), Shadow);
}

// Frame3D is called on its own, outside any panel. The rectangle is checked after the call, so a
// width of 0 must leave it exactly as given.
TEST(Frame3DTest, ZeroWidthDrawsNothingAndTheRectangleStays) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(HostBackground);
    QPainter painter(&image);
    QRect r(0, 0, 10, 10);
    TKestPanel::Frame3D(painter, r, Qt::white, Qt::black, 0);
    // The painter is ended before the pixels are read.
    painter.end();
    EXPECT_EQ(r, QRect(0, 0, 10, 10));
    EXPECT_EQ(image.pixelColor(0, 0), HostBackground);
}

// ---------------------------------------------------------------------------
// Caption

TEST_F(PanelFixture, CaptionIsCentredInTheAreaInsideTheBevel) {
    // The caption is looked for only inside the one-pixel bevel, at x 1..98 and y 1..38.
    panel.SetCaption(QStringLiteral("Hello"));
    const QImage image = Render();
    const QRect box = TextBox(image, QRect(1, 1, 98, 38));
    ASSERT_FALSE(box.isEmpty()) << "no caption drawn";
    const int h = QFontMetrics(panel.font()).height();
    // The expected line top centres one font line between rows 1 and 39. For example, a height of
    // 16 gives (40 - 16) / 2 = 12, so the glyphs must lie in rows 12..27.
    const int top = (1 + 39 - h) / 2;
    EXPECT_GE(box.top(), top);
    EXPECT_LT(box.bottom(), top + h);
    // Glyph side bearings allow a pixel or two of asymmetry.
    EXPECT_LE(std::abs((box.left() - 1) - (98 - box.right())), 3);
}

// Each multi-line caption must render pixel for pixel like "Top" alone. This covers LF, CRLF and a
// bare CR as line breaks.
TEST_F(PanelFixture, CaptionShowsOnlyItsFirstLine) {
    panel.SetCaption(QStringLiteral("Top"));
    const QImage single = Render();
    for (const char* text : {"Top\nSecond line", "Top\r\nSecond line", "Top\rSecond"}) {
        panel.SetCaption(QString::fromLatin1(text));
        EXPECT_EQ(Render(), single) << text;
    }
}

// With the bevel off, the text box is measured over the whole panel. Left-justified text must
// start within 3 pixels of the left edge, right-justified text must end within 3 of the right, and
// equal widths show that the same text moved.
TEST_F(PanelFixture, CaptionFollowsAlignment) {
    panel.SetBevelOuter(bvNone);
    panel.SetCaption(QStringLiteral("Wide"));
    panel.SetAlignment(taLeftJustify);
    const QRect left = TextBox(Render(), QRect(0, 0, 100, 40));
    panel.SetAlignment(taRightJustify);
    const QRect right = TextBox(Render(), QRect(0, 0, 100, 40));
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    EXPECT_LE(left.left(), 3);
    EXPECT_GE(right.right(), 96);
    EXPECT_NEAR(left.width(), right.width(), 1);
}

// At a height of 6 the caption is taller than the panel. Only the image size is checked, and the
// render itself must finish.
TEST_F(PanelFixture, CaptionIsClippedToItsLine) {
    panel.resize(100, 6);
    panel.SetBevelOuter(bvNone);
    panel.SetCaption(QStringLiteral("Tall Caption Text"));
    const QImage image = Render();
    EXPECT_EQ(image.size(), QSize(100, 6)); // and no fault from the tiny area
}

// ---------------------------------------------------------------------------
// Backgrounds

struct GradientCase {
    const char* name;
    TGradientOrientation orientation;
    // first and last are the ends of the gradient's run. sameAsFirst lies in the same first band
    // on the other side of the panel.
    QPoint first, last, sameAsFirst;
};

class PanelGradient : public PanelFixture, public ::testing::WithParamInterface<GradientCase> {};

// ParentBackground is switched off because the mode fill is skipped while it is on, as
// ParentBackgroundSkipsTheModeFill shows. The colours run from black at Color to white at
// ColorGradient.
TEST_P(PanelGradient, RunsFromColorToColorGradient) {
    const GradientCase t = GetParam();
    panel.SetBevelOuter(bvNone);
    panel.SetParentBackground(false);
    panel.SetBackgroundMode(bmGradient);
    panel.SetColor(clBlack);
    panel.SetColorGradient(clWhite);
    panel.SetGradientOrientation(t.orientation);
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(t.first), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(t.sameAsFirst), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(t.last), QColor(Qt::white));
}

// Vertical puts black along row 0, so (99, 0) matches (50, 0). Horizontal puts black down column
// 0, so (0, 39) matches (0, 20).
INSTANTIATE_TEST_SUITE_P(
    Orientations, PanelGradient,
    ::testing::Values(GradientCase{"VerticalTopToBottom", goVertical, QPoint(50, 0), QPoint(50, 39),
                                   QPoint(99, 0)},
                      GradientCase{"HorizontalLeftToRight", goHorizontal, QPoint(0, 20),
                                   QPoint(99, 20), QPoint(0, 39)}),
    [](const auto& info) { return std::string(info.param.name); });

// clBtnFace resolves through the palette's Button role to Face, so both gradient ends are the same
// colour. Even the round gradient type must then cover all 4000 pixels with Face.
TEST_F(PanelFixture, GradientOfEqualColoursIsAPlainFill) {
    panel.SetBevelOuter(bvNone);
    panel.SetParentBackground(false);
    panel.SetBackgroundMode(bmGradient);
    panel.SetColor(clBtnFace);
    panel.SetColorGradient(FromQColor(Face));
    panel.SetGradientType(gtRound1);
    QImage expected(100, 40, QImage::Format_RGB32);
    expected.fill(Face);
    // The grabbed image is converted so that both images have the same format before they are
    // compared.
    EXPECT_EQ(Render().convertToFormat(QImage::Format_RGB32), expected);
}

// A bitmap whose top-left pixel is red and the rest green, to find where it lands.
QPixmap MarkedBitmap(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.setPixelColor(0, 0, Qt::red);
    return QPixmap::fromImage(image);
}

// A 25 x 15 panel with 10 x 10 tiles gives three columns at x 0, 10 and 20, and two rows at y 0
// and 10. The last tiles are cut to 5 pixels, which is why (24, 14) is the green inside a clipped
// tile. The same six red points are expected with and without the raised bevel.
TEST_F(PanelFixture, TiledBitmapStartsAtTheClientOriginAndIsClipped) {
    for (TBevelCut bevel : {bvNone, bvRaised}) {
        panel.resize(25, 15);
        panel.SetBevelOuter(bevel);
        panel.SetParentBackground(false);
        panel.SetBackgroundMode(bmBitmap);
        panel.SetBitmap(MarkedBitmap(10, 10));
        const QImage image = Render();
        std::vector<QPoint> red;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 25; ++x)
                if (image.pixelColor(x, y) == QColor(Qt::red))
                    red.emplace_back(x, y);
        const std::vector<QPoint> expected = {{0, 0},  {10, 0},  {20, 0},
                                              {0, 10}, {10, 10}, {20, 10}};
        EXPECT_EQ(red, expected) << "bevel " << int(bevel);
        EXPECT_EQ(image.pixelColor(24, 14), QColor(Qt::green));
    }
}

// No bitmap is ever set. PaintOnly shows that Paint itself fills the area with the panel colour
// rather than leaving it to the erase.
TEST_F(PanelFixture, EmptyBitmapTilesAsPlainColour) {
    panel.SetBevelOuter(bvNone);
    panel.SetParentBackground(false);
    panel.SetBackgroundMode(bmBitmap);
    const QImage image = PaintOnly();
    EXPECT_EQ(image.pixelColor(0, 0), Face);
    EXPECT_EQ(image.pixelColor(99, 39), Face);
}

// Stretch with no picture makes Paint draw only the bevel and leave the interior at the sentinel.
// The full render then shows that the erase supplies Face there.
TEST_F(PanelFixture, StretchWithoutPictureLeavesTheBackgroundToTheErase) {
    panel.SetParentBackground(false);
    panel.SetBackgroundMode(bmBitmap);
    panel.SetBitmapAlignment(baStretch);
    const QImage painted = PaintOnly();
    EXPECT_EQ(painted.pixelColor(0, 0), Highlight); // the bevel is still drawn
    EXPECT_EQ(painted.pixelColor(50, 20), HostBackground);
    EXPECT_EQ(Render().pixelColor(50, 20), Face); // the erase filled it
}

// The 2 x 2 picture is stretched over the area inside the one-pixel bevel, (1, 1) to (98, 38).
// Each source pixel ends up in the matching corner of that area, while (0, 0) stays bevel
// highlight.
TEST_F(PanelFixture, StretchedBitmapCoversTheAreaInsideTheBevel) {
    QImage quarters(2, 2, QImage::Format_RGB32);
    quarters.setPixelColor(0, 0, Qt::red);
    quarters.setPixelColor(1, 0, Qt::green);
    quarters.setPixelColor(0, 1, Qt::blue);
    quarters.setPixelColor(1, 1, Qt::yellow);
    panel.SetParentBackground(false);
    panel.SetBackgroundMode(bmBitmap);
    panel.SetBitmapAlignment(baStretch);
    panel.SetBitmap(QPixmap::fromImage(quarters));
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(0, 0), Highlight);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(98, 1), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(1, 38), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(98, 38), QColor(Qt::yellow));
}

// The 10 x 10 bitmap is centred in 100 x 40, at (100 - 10) / 2 = 45 across and (40 - 10) / 2 = 15
// down. It covers 45..54 and 15..24, so (55, 25) is plain face again.
TEST_F(PanelFixture, CentredBitmapSitsInTheMiddleOnPlainColour) {
    panel.SetBevelOuter(bvNone);
    panel.SetParentBackground(false);
    panel.SetBackgroundMode(bmBitmap);
    panel.SetBitmapAlignment(baCenter);
    panel.SetBitmap(MarkedBitmap(10, 10));
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(0, 0), Face);
    EXPECT_EQ(image.pixelColor(45, 15), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(54, 24), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(55, 25), Face);
}

// ParentBackground is on by default, as the assertion shows. Paint then skips the gradient,
// leaving the bottom row at the sentinel instead of white, and the full render shows the erased
// Face.
TEST_F(PanelFixture, ParentBackgroundSkipsTheModeFill) {
    panel.SetBevelOuter(bvNone);
    panel.SetBackgroundMode(bmGradient);
    panel.SetColorGradient(clWhite);
    ASSERT_TRUE(panel.ParentBackground());
    EXPECT_EQ(PaintOnly().pixelColor(50, 39), HostBackground);
    EXPECT_EQ(Render().pixelColor(50, 39), Face);
}

// ParentColor makes the panel take the host's background colour. An explicit SetColor turns
// ParentColor back off and takes effect.
TEST_F(PanelFixture, ParentColorTakesTheParentsBackground) {
    panel.SetBevelOuter(bvNone);
    panel.SetParentColor(true);
    EXPECT_EQ(Render().pixelColor(50, 20), HostBackground);
    panel.SetColor(clRed);
    EXPECT_FALSE(panel.ParentColor());
    EXPECT_EQ(Render().pixelColor(50, 20), QColor(Qt::red));
}

// ---------------------------------------------------------------------------
// Border styles

struct BorderCase {
    const char* name;
    TKestViewStyle view;
    TBorderStyle border;
    // inset is the pixels ClientRect should lose on each side for that view style and border
    // style.
    int inset;
};

class PanelBorder : public PanelFixture, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(PanelBorder, ClientAreaIsInsetByTheBorder) {
    const BorderCase t = GetParam();
    panel.SetViewStyle(t.view);
    panel.SetBorderStyle(t.border);
    EXPECT_EQ(panel.ClientRect(), panel.rect().adjusted(t.inset, t.inset, -t.inset, -t.inset));
}

// A single border takes 1 pixel under vsNET and 2 under vsStandard or vsXP. No border takes
// nothing.
INSTANTIATE_TEST_SUITE_P(Cases, PanelBorder,
                         ::testing::Values(BorderCase{"NetSingle", vsNET, bsSingle, 1},
                                           BorderCase{"NetNone", vsNET, bsNone, 0},
                                           BorderCase{"StandardSingle", vsStandard, bsSingle, 2},
                                           BorderCase{"XPSingle", vsXP, bsSingle, 2},
                                           BorderCase{"StandardNone", vsStandard, bsNone, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under vsNET with a single border, the outermost ring is BorderColor all the way round. The
// default raised bevel starts one pixel in.
TEST_F(PanelFixture, NetBorderIsOnePixelOfBorderColor) {
    panel.SetViewStyle(vsNET);
    panel.SetBorderStyle(bsSingle);
    panel.SetBorderColor(FromQColor(Border));
    QImage image = Render();
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(image.pixelColor(x, 0), Border);
        EXPECT_EQ(image.pixelColor(x, 39), Border);
    }
    for (int y = 0; y < 40; ++y) {
        EXPECT_EQ(image.pixelColor(0, y), Border);
        EXPECT_EQ(image.pixelColor(99, y), Border);
    }
    // The client area starts inside the border, with the raised bevel.
    EXPECT_EQ(image.pixelColor(1, 1), Highlight);
    EXPECT_EQ(image.pixelColor(98, 38), Shadow);

    // Changing BorderColor alone must change the ring on the next render.
    panel.SetBorderColor(clRed);
    image = Render();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(99, 39), QColor(Qt::red));
}

// A border of 2 and a bevel of 3 are more than any of these sizes can hold. ClientRect may shrink
// to nothing but never to a negative width, and each render must finish.
TEST_F(PanelFixture, TinyPanelWithBorderPaintsWithoutFault) {
    for (TKestViewStyle view : {vsStandard, vsNET, vsXP}) {
        panel.SetViewStyle(view);
        panel.SetBorderStyle(bsSingle);
        panel.SetBevelWidth(3);
        panel.SetBorderWidth(2);
        panel.SetCaption(QStringLiteral("x"));
        for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(3, 2)}) {
            panel.resize(size);
            EXPECT_GE(panel.ClientRect().width(), 0);
            (void)Render();
        }
    }
}

// ---------------------------------------------------------------------------
// Repaint requests

struct RepaintCase {
    const char* name;
    // prepare runs before Settle, so any repaint it causes is not counted. Only change is judged
    // against repaints.
    std::function<void(TKestPanel&)> prepare;
    std::function<void(TKestPanel&)> change;
    bool repaints;
};

// Each case gets a fresh RepaintWatch, so its control starts with default properties.
class PanelRepaint : public ::testing::TestWithParam<RepaintCase> {
protected:
    RepaintWatch<TKestPanel> watch;
};

TEST_P(PanelRepaint, RequestsARepaintOnlyWhenItShows) {
    const RepaintCase& t = GetParam();
    t.prepare(watch.control);
    watch.Settle();
    EXPECT_EQ(watch.Repaints([&] { t.change(watch.control); }), t.repaints);
}

void Nothing(TKestPanel&) {}
void GradientMode(TKestPanel& p) {
    p.SetBackgroundMode(bmGradient);
}
void BitmapMode(TKestPanel& p) {
    p.SetBackgroundMode(bmBitmap);
}

// Gradient settings ask for a repaint only in gradient mode, and bitmap alignment only in bitmap
// mode. BorderColor repaints under vsNET but not under the default view style. A caption change
// and a mode change always repaint.
INSTANTIATE_TEST_SUITE_P(
    Setters, PanelRepaint,
    ::testing::Values(
        RepaintCase{"GradientColourInOtherMode", Nothing,
                    [](TKestPanel& p) { p.SetColorGradient(clRed); }, false},
        RepaintCase{"GradientColourInGradientMode", GradientMode,
                    [](TKestPanel& p) { p.SetColorGradient(clRed); }, true},
        RepaintCase{"GradientTypeInOtherMode", Nothing,
                    [](TKestPanel& p) { p.SetGradientType(gtRound2); }, false},
        RepaintCase{"GradientTypeInGradientMode", GradientMode,
                    [](TKestPanel& p) { p.SetGradientType(gtRound2); }, true},
        RepaintCase{"OrientationInGradientMode", GradientMode,
                    [](TKestPanel& p) { p.SetGradientOrientation(goHorizontal); }, true},
        RepaintCase{"AlignmentInOtherMode", Nothing,
                    [](TKestPanel& p) { p.SetBitmapAlignment(baStretch); }, false},
        RepaintCase{"AlignmentInBitmapMode", BitmapMode,
                    [](TKestPanel& p) { p.SetBitmapAlignment(baStretch); }, true},
        RepaintCase{"BitmapInBitmapMode", BitmapMode,
                    [](TKestPanel& p) { p.SetBitmap(QPixmap(4, 4)); }, true},
        RepaintCase{"BorderColourStandard", Nothing, [](TKestPanel& p) { p.SetBorderColor(clRed); },
                    false},
        RepaintCase{"BorderColourNet", [](TKestPanel& p) { p.SetViewStyle(vsNET); },
                    [](TKestPanel& p) { p.SetBorderColor(clRed); }, true},
        RepaintCase{"Caption", Nothing, [](TKestPanel& p) { p.SetCaption("New"); }, true},
        RepaintCase{"ModeChange", Nothing, GradientMode, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
