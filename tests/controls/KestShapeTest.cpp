/*
 * Checks how TKestShape places, fills, outlines and clips its shapes, and when it asks for a
 * repaint. The static ComputeGeometry is tested on its own against the expected bounds and corner
 * diameter. Renders are then checked pixel by pixel, exhaustively for rectangles and squares and
 * at chosen probe points for curves. The fixture places a shape with distinct fill and pen colours
 * and renders it through the host. Further tests cover defaults, palette-based system colours,
 * gradients, the painter state Paint leaves behind, degenerate sizes, setters that repaint only on
 * a real change, and the MouseDown signal.
 */
#include "controls/KestShape.h"

#include "ControlTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The fill and pen colours differ from each other and from the host, so each pixel shows whether
// it came from the fill, the outline or the background.
const QColor FillColour(0xFF, 0xFF, 0x00);
const QColor PenColour(0x00, 0x00, 0xFF);

// A shape with a yellow fill and a blue pen, placed at (10, 10) on a magenta host.
class ShapeFixture : public ::testing::Test {
protected:
    // Rendered images are in shape coordinates, so the tests use 0..64 whatever the shape's
    // position in the host.
    ShapeFixture() : shape(host.Parent()) {
        shape.move(10, 10);
        shape.SetColor(FromQColor(FillColour));
        shape.Pen()->SetColor(FromQColor(PenColour));
    }

    QImage Render() { return host.Render(shape); }

    // host is declared before shape because members are built in declaration order, and shape's
    // parent comes from host.
    ControlHost host;
    TKestShape shape;
};

// ---------------------------------------------------------------------------
// Geometry

struct GeometryCase {
    const char* name;
    TShapeType shape;
    int width, height, pen, radius;
    QRect bounds;
    // diameter is the corner ellipse's size for rounded shapes, and 0 otherwise.
    int diameter;
};

class ShapeGeometry : public ::testing::TestWithParam<GeometryCase> {};

// ComputeGeometry is static, so the cases need no widget.
TEST_P(ShapeGeometry, PlacesTheShape) {
    const GeometryCase t = GetParam();
    const TKestShape::TShapeGeometry g =
        TKestShape::ComputeGeometry(t.shape, t.width, t.height, t.pen, t.radius);
    EXPECT_EQ(g.bounds, t.bounds);
    EXPECT_EQ(g.cornerDiameter, t.diameter);
}

// The box starts pen / 2 in and loses pen - 1 pixels of size. Pen 3 on 65 x 65 gives (1, 1, 63,
// 63), and pen 2 on 100 x 60 gives (1, 1, 99, 59). Circles and squares take the shorter side and
// centre it, so a 60 side in 100 starts at 20. Corner diameters match a quarter of the side, 65 /
// 4 = 16 and 58 / 4 = 14. Radius 2 gives 2 * 2 + 1 = 5, and a negative radius falls back to the
// automatic 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeGeometry,
    ::testing::Values(
        GeometryCase{"RectanglePen1", stRectangle, 65, 65, 1, 0, QRect(0, 0, 65, 65), 0},
        GeometryCase{"RectanglePen3", stRectangle, 65, 65, 3, 0, QRect(1, 1, 63, 63), 0},
        GeometryCase{"RectanglePen0", stRectangle, 65, 65, 0, 0, QRect(0, 0, 65, 65), 0},
        GeometryCase{"CircleWide", stCircle, 100, 60, 1, 0, QRect(20, 0, 60, 60), 0},
        GeometryCase{"SquareTall", stSquare, 60, 100, 1, 0, QRect(0, 20, 60, 60), 0},
        GeometryCase{"RoundRectAuto", stRoundRect, 65, 65, 1, 0, QRect(0, 0, 65, 65), 16},
        GeometryCase{"RoundRectRadius2", stRoundRect, 65, 65, 1, 2, QRect(0, 0, 65, 65), 5},
        GeometryCase{"RoundRectNegativeRadius", stRoundRect, 65, 65, 1, -4, QRect(0, 0, 65, 65),
                     16},
        GeometryCase{"RoundSquarePen3", stRoundSquare, 100, 60, 3, 0, QRect(21, 1, 58, 58), 14},
        GeometryCase{"EllipsePen2", stEllipse, 100, 60, 2, 0, QRect(1, 1, 99, 59), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Rectangles: every pixel is specified.

struct FrameCase {
    const char* name;
    TShapeType shape;
    int width, height, pen;
    QRect painted; // the outline's outer edge
    // painted is the outline's outer edge and thickness is its width in pixels, so the fill is
    // painted shrunk by thickness on every side.
    int thickness; // pixels of pen colour inside it
};

class RectanglePixels : public ShapeFixture, public ::testing::WithParamInterface<FrameCase> {};

// Every pixel of the control is classified as fill, outline or background, and compared with the
// render.
TEST_P(RectanglePixels, FillAndOutlineCoverExactlyTheirPixels) {
    const FrameCase t = GetParam();
    shape.resize(t.width, t.height);
    shape.SetShape(t.shape);
    shape.Pen()->SetWidth(t.pen);
    const QImage image = Render();
    const QRect inner = t.painted.adjusted(t.thickness, t.thickness, -t.thickness, -t.thickness);
    int wrong = 0;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            const QColor expected = inner.contains(x, y)       ? FillColour
                                    : t.painted.contains(x, y) ? PenColour
                                                               : HostBackground;
            // Only the first five wrong pixels are reported, to keep the output short, but every
            // wrong pixel is counted for the final check.
            if (image.pixelColor(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

// Pen 3 has bounds inset by 1, yet its outline still reaches from pixel 0 to 64. Pen 0 draws
// exactly like pen 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectanglePixels,
    ::testing::Values(
        FrameCase{"Pen1", stRectangle, 65, 65, 1, QRect(0, 0, 65, 65), 1},
        FrameCase{"Pen0DrawsLikePen1", stRectangle, 65, 65, 0, QRect(0, 0, 65, 65), 1},
        FrameCase{"Pen2", stRectangle, 65, 65, 2, QRect(0, 0, 65, 65), 2},
        FrameCase{"Pen3CoversFirstToLastPixel", stRectangle, 65, 65, 3, QRect(0, 0, 65, 65), 3},
        FrameCase{"Pen4", stRectangle, 100, 60, 4, QRect(0, 0, 100, 60), 4},
        FrameCase{"SquareCentredAcross", stSquare, 100, 60, 1, QRect(20, 0, 60, 60), 1},
        FrameCase{"SquareCentredDown", stSquare, 60, 100, 1, QRect(0, 20, 60, 60), 1},
        FrameCase{"SquarePen3", stSquare, 100, 60, 3, QRect(20, 0, 60, 60), 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Curved shapes: the pixels that tell the geometry apart.

struct Probe {
    int x, y;
    QColor colour;
};

struct CurvedCase {
    const char* name;
    TShapeType shape;
    int width, height, pen, radius;
    std::vector<Probe> probes;
};

class CurvedPixels : public ShapeFixture, public ::testing::WithParamInterface<CurvedCase> {};

// SetRoundRectRadius is applied in every case, but only the round-rect cases give it a non-zero
// value.
TEST_P(CurvedPixels, ProbesHaveTheirColours) {
    const CurvedCase& t = GetParam();
    shape.resize(t.width, t.height);
    shape.SetShape(t.shape);
    shape.Pen()->SetWidth(t.pen);
    shape.SetRoundRectRadius(t.radius);
    const QImage image = Render();
    for (const Probe& p : t.probes)
        EXPECT_EQ(image.pixelColor(p.x, p.y), p.colour) << "pixel " << p.x << "," << p.y;
}

// These are short aliases so the probe tables below stay readable.
const QColor& Bg = HostBackground;
const QColor& Fg = PenColour;
const QColor& In = FillColour;

// The ellipse with pen 0 still gets a one-pixel outline at columns 0 and 99, and its corners stay
// background. With the automatic 16 x 16 corner, (2, 2) lies on the curve, while (3, 0) and (0, 3)
// are still cut away. The wide-pen case expects a three-pixel outline at each side of the control.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurvedPixels,
    ::testing::Values(
        // the circle's box is (20, 0, 80, 60); its outline is drawn one pixel
        // wider than the pen, the extra pixel falling inside on the right and bottom
        CurvedCase{"CircleInWideControl",
                   stCircle,
                   100,
                   60,
                   1,
                   0,
                   {{19, 30, Bg},
                    {20, 30, Fg},
                    {21, 30, In},
                    {50, 30, In},
                    {77, 30, In},
                    {78, 30, Fg},
                    {79, 30, Fg},
                    {80, 30, Bg},
                    {50, 0, Fg},
                    {50, 1, In},
                    {50, 58, Fg},
                    {50, 59, Fg},
                    {20, 0, Bg},
                    {79, 59, Bg},
                    {10, 30, Bg}}},
        CurvedCase{
            "EllipseFillsTheControl",
            stEllipse,
            100,
            60,
            0,
            0,
            {{0, 30, Fg}, {1, 30, In}, {98, 30, In}, {99, 30, Fg}, {0, 0, Bg}, {99, 59, Bg}}},
        // automatic corner: a 16 x 16 corner ellipse
        CurvedCase{"RoundRectAutoCorner",
                   stRoundRect,
                   65,
                   65,
                   1,
                   0,
                   {{0, 0, Bg},
                    {3, 0, Bg},
                    {0, 3, Bg},
                    {2, 2, Fg},
                    {32, 0, Fg},
                    {0, 32, Fg},
                    {64, 32, Fg},
                    {32, 64, Fg},
                    {32, 1, In},
                    {32, 32, In},
                    {64, 64, Bg},
                    {63, 63, Bg},
                    {61, 61, In}}},
        // radius 2: a 5 x 5 corner ellipse cuts only the corner pixel
        CurvedCase{"RoundRectRadius2",
                   stRoundRect,
                   65,
                   65,
                   1,
                   2,
                   {{0, 0, Bg},
                    {1, 0, Fg},
                    {0, 1, Fg},
                    {3, 0, Fg},
                    {1, 1, In},
                    {2, 2, In},
                    {64, 64, Bg},
                    {63, 64, Fg}}},
        // a wide pen makes the rounded square fill the whole control
        CurvedCase{"RoundSquareWidePenFillsControl",
                   stRoundSquare,
                   100,
                   60,
                   3,
                   0,
                   {{0, 30, Fg},
                    {2, 30, Fg},
                    {3, 30, In},
                    {10, 30, In},
                    {96, 30, In},
                    {97, 30, Fg},
                    {99, 30, Fg},
                    {50, 0, Fg},
                    {50, 2, Fg},
                    {50, 3, In},
                    {50, 56, In},
                    {50, 57, Fg},
                    {50, 59, Fg},
                    {0, 0, Bg},
                    {99, 59, Bg}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Fill colours

TEST_F(ShapeFixture, NewShapeIs65SquareRectangleInItsParentsColour) {
    // The fresh shape is moved away from the fixture's shape, which spans 10..74, so the two never
    // overlap. It must start 65 x 65 as a rectangle with pen width 1, gradient off and ParentColor
    // on. The outline is black at the corners and the fill takes the host's background colour.
    TKestShape fresh(host.Parent());
    fresh.move(100, 100);
    EXPECT_EQ(fresh.size(), QSize(65, 65));
    EXPECT_EQ(fresh.Shape(), stRectangle);
    EXPECT_EQ(fresh.Pen()->Width(), 1);
    EXPECT_EQ(fresh.ColorGradient(), HexColor(0xA0A0A4));
    EXPECT_EQ(fresh.GradientOrientation(), goVertical);
    EXPECT_FALSE(fresh.Gradient());
    EXPECT_TRUE(fresh.ParentColor());
    const QImage image = host.Render(fresh);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(64, 64), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(32, 32), HostBackground);
    // An explicit colour replaces the parent's.
    fresh.SetColor(clRed);
    // Setting an explicit colour turns ParentColor off, so the fill becomes red.
    EXPECT_FALSE(fresh.ParentColor());
    EXPECT_EQ(host.Render(fresh).pixelColor(32, 32), QColor(Qt::red));
}

// clBtnFace and clBtnShadow are set before the palette changes. The render must still use the new
// Button and Dark colours, so these colours are looked up in the shape's own palette when it
// paints.
TEST_F(ShapeFixture, SystemColoursFollowTheShapesPalette) {
    shape.SetColor(clBtnFace);
    shape.Pen()->SetColor(clBtnShadow);
    QPalette p = shape.palette();
    p.setColor(QPalette::Button, QColor(10, 20, 30));
    p.setColor(QPalette::Dark, QColor(40, 50, 60));
    shape.setPalette(p);
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(30, 30), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(0, 30), QColor(40, 50, 60));
}

struct GradientCase {
    const char* name;
    TGradientOrientation orientation;
    QPoint start, end, across; // first band, last band, a pixel in the first band elsewhere
};

class ShapeGradient : public ShapeFixture, public ::testing::WithParamInterface<GradientCase> {};

// The clear pen keeps the outline from covering the first and last bands. The gradient runs from
// black at Color to the default ColorGradient.
TEST_P(ShapeGradient, RunsFromColorToColorGradient) {
    const GradientCase t = GetParam();
    shape.SetColor(clBlack);
    shape.Pen()->SetStyle(psClear);
    shape.SetGradientOrientation(t.orientation);
    shape.SetGradient(true);
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(t.start), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(t.across), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(t.end), QColor(0xA0, 0xA0, 0xA4));
    // 65 bands: band 32 is half way.
    const QPoint middle = (t.start + t.end) / 2;
    // Band 32 of 0..64 is half way, so each channel is halved: 0xA0 * 32 / 64 = 0x50 and 0xA4 * 32
    // / 64 = 0x52.
    EXPECT_EQ(image.pixelColor(middle), QColor(0x50, 0x50, 0x52));
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, ShapeGradient,
    ::testing::Values(GradientCase{"VerticalRunsTopToBottom", goVertical, QPoint(30, 0),
                                   QPoint(30, 64), QPoint(64, 0)},
                      GradientCase{"HorizontalRunsLeftToRight", goHorizontal, QPoint(0, 30),
                                   QPoint(64, 30), QPoint(0, 64)}),
    [](const auto& info) { return std::string(info.param.name); });

// The gradient is clipped to the ellipse. Both corners keep the host colour, (32, 63) is the
// outline's bottom, and (32, 60) just above it is filled.
TEST_F(ShapeFixture, GradientStaysInsideTheCurvedClip) {
    shape.SetShape(stEllipse);
    shape.SetGradient(true);
    shape.SetColorGradient(clRed);
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(0, 0), HostBackground);
    EXPECT_EQ(image.pixelColor(64, 64), HostBackground);
    EXPECT_EQ(image.pixelColor(32, 63), QColor(PenColour));
    EXPECT_NE(image.pixelColor(32, 60), HostBackground);
}

// For each shape and pen width, Paint must leave the caller's painter with no clip and the
// caller's green brush. This shows that Paint gives back any clip or brush it used.
TEST_F(ShapeFixture, PaintLeavesThePainterAsItWas) {
    for (TShapeType type : {stRectangle, stRoundRect, stRoundSquare, stEllipse}) {
        for (int pen : {1, 3}) {
            shape.SetShape(type);
            shape.Pen()->SetWidth(pen);
            QImage image(65, 65, QImage::Format_RGB32);
            QPainter painter(&image);
            painter.setBrush(Qt::green);
            shape.Paint(painter);
            EXPECT_FALSE(painter.hasClipping());
            EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
        }
    }
}

// The caller clips to rows 0..29. Row 40 must stay host colour while (32, 20) is painted, so the
// shape's own clipping must not replace the caller's.
TEST_F(ShapeFixture, PaintStaysInsideTheCallersClip) {
    for (TShapeType type : {stRectangle, stRoundRect, stRoundSquare, stEllipse}) {
        for (int pen : {1, 3}) {
            shape.SetShape(type);
            shape.Pen()->SetWidth(pen);
            QImage image(65, 65, QImage::Format_RGB32);
            image.fill(HostBackground);
            QPainter painter(&image);
            painter.setClipRect(QRect(0, 0, 65, 30));
            shape.Paint(painter);
            painter.end();
            for (int x = 0; x < 65; ++x)
                ASSERT_EQ(image.pixelColor(x, 40), HostBackground) << int(type) << " pen " << pen;
            EXPECT_NE(image.pixelColor(32, 20), HostBackground);
        }
    }
}

// Six shape types, four sizes and four pen widths are combined, including 0 x 0 and pens wider
// than the control. Even pens also switch the gradient on, so both fill paths meet these
// degenerate sizes.
TEST_F(ShapeFixture, DegenerateSizesPaintWithoutFault) {
    for (TShapeType type : {stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle})
        for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(2, 7), QSize(7, 2)})
            for (int pen : {0, 1, 2, 5}) {
                shape.SetShape(type);
                shape.resize(size);
                shape.Pen()->SetWidth(pen);
                shape.SetGradient(pen % 2 == 0);
                const QImage image = host.Render(shape, 3);
                // Nothing lands outside the control.
                for (int x = 0; x < image.width(); ++x) {
                    EXPECT_EQ(image.pixelColor(x, 0), HostBackground);
                    EXPECT_EQ(image.pixelColor(x, image.height() - 1), HostBackground);
                }
            }
}

// ---------------------------------------------------------------------------
// Repaint requests

class RepaintFixture : public ::testing::Test {
protected:
    // The shape reference is only a shorter name for the watch's control.
    RepaintWatch<TKestShape> watch;
    TKestShape& shape = watch.control;
};

struct RepaintCase {
    const char* name;
    std::function<void(TKestShape&)> prepare;
    std::function<void(TKestShape&)> change;
    bool repaints;
};

class ShapeRepaint : public RepaintFixture, public ::testing::WithParamInterface<RepaintCase> {};

// prepare runs before Settle, so only the repaint caused by change is compared with repaints.
TEST_P(ShapeRepaint, RequestsARepaintOnlyWhenItShows) {
    const RepaintCase& t = GetParam();
    t.prepare(shape);
    watch.Settle();
    EXPECT_EQ(watch.Repaints([&] { t.change(shape); }), t.repaints);
}

void Nothing(TKestShape&) {}
void GradientOn(TKestShape& s) {
    s.SetGradient(true);
}

// Each setter repaints only when the value really changes. Setting the same shape, the default
// radius 0, an identical pen or the same colour gives no repaint. Gradient colour and orientation
// repaint only while the gradient is on, and pen changes made through Pen() repaint like direct
// setters.
INSTANTIATE_TEST_SUITE_P(
    Setters, ShapeRepaint,
    ::testing::Values(
        RepaintCase{"ShapeChanged", Nothing, [](TKestShape& s) { s.SetShape(stCircle); }, true},
        RepaintCase{"ShapeSame", Nothing, [](TKestShape& s) { s.SetShape(stRectangle); }, false},
        RepaintCase{"GradientOn", Nothing, GradientOn, true},
        RepaintCase{"RadiusChanged", Nothing, [](TKestShape& s) { s.SetRoundRectRadius(3); }, true},
        RepaintCase{"RadiusSame", Nothing, [](TKestShape& s) { s.SetRoundRectRadius(0); }, false},
        RepaintCase{"ColorGradientWhileOff", Nothing,
                    [](TKestShape& s) { s.SetColorGradient(clRed); }, false},
        RepaintCase{"ColorGradientWhileOn", GradientOn,
                    [](TKestShape& s) { s.SetColorGradient(clRed); }, true},
        RepaintCase{"OrientationWhileOff", Nothing,
                    [](TKestShape& s) { s.SetGradientOrientation(goHorizontal); }, false},
        RepaintCase{"OrientationWhileOn", GradientOn,
                    [](TKestShape& s) { s.SetGradientOrientation(goHorizontal); }, true},
        RepaintCase{"PenColour", Nothing, [](TKestShape& s) { s.Pen()->SetColor(clRed); }, true},
        RepaintCase{"PenWidth", Nothing, [](TKestShape& s) { s.Pen()->SetWidth(3); }, true},
        RepaintCase{"PenAssignedSame", Nothing,
                    [](TKestShape& s) {
                        // A default pen is expected to match the pen of an untouched shape, so
                        // assigning it changes nothing.
                        TKestPen same;
                        s.SetPen(same);
                    },
                    false},
        RepaintCase{"PenAssignedOther", Nothing,
                    [](TKestShape& s) {
                        TKestPen other;
                        other.SetColor(clRed);
                        s.SetPen(other);
                    },
                    true},
        RepaintCase{"ColorChanged", Nothing, [](TKestShape& s) { s.SetColor(clRed); }, true},
        RepaintCase{"ColorSame", [](TKestShape& s) { s.SetColor(clRed); },
                    [](TKestShape& s) { s.SetColor(clRed); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Gradient settings stored while the gradient is off must take effect once it is switched on.
// Before that, (64, 0) shows the plain red fill, and afterwards the horizontal run goes from red
// at the left to blue at the right.
TEST_F(ShapeFixture, GradientSwitchedOnUsesValuesStoredWhileOff) {
    shape.Pen()->SetStyle(psClear);
    shape.SetColor(clRed);
    shape.SetColorGradient(clBlue);
    shape.SetGradientOrientation(goHorizontal);
    EXPECT_EQ(Render().pixelColor(64, 0), QColor(Qt::red));
    shape.SetGradient(true);
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(64, 0), QColor(Qt::blue));
}

// ---------------------------------------------------------------------------
// Mouse

TEST_F(ShapeFixture, MouseDownReachesTheShapeNotItsParent) {
    // QSignalSpy records each MouseDown emission together with its arguments.
    QSignalSpy down(&shape, &TKestShape::MouseDown);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), shape.mapToGlobal(QPointF(5, 6)),
                      Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
    // The press is sent straight to the shape with the right button, Shift held, at (5, 6). The
    // arguments are then checked in order: button, modifiers, local position.
    QApplication::sendEvent(&shape, &press);
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(down.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    EXPECT_EQ(down.at(0).at(2).toPoint(), QPoint(5, 6));
    // In Qt an ignored mouse event goes on to the parent widget, so the accepted flag shows that
    // the shape kept the press.
    EXPECT_TRUE(press.isAccepted());
}

} // namespace
