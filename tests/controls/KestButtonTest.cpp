/*
 * Tests TKestButton: the static PlaceImage layout table, what the button draws on a ControlHost
 * with known face and shadow colours, its normal, disabled, transparent and pressed pictures, flat
 * and gradient faces, hot-tracking with a stepped fade, and keyboard clicks. ButtonFixture drives
 * hovering and fading by sending enter, leave and timer events straight to the button, so no real
 * pointer or waiting is needed. Pixel checks use coordinates relative to the button's top-left
 * corner, because Render cuts the button out of the host's grab.
 */
#include "controls/KestButton.h"

#include "ControlTestSupport.h"
#include "controls/KestControls.h"
#include "controls/KestImageList.h"

#include <QDialog>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimerEvent>

#include <gtest/gtest.h>

namespace {

// Set as the button's Button and Dark palette colours, so a pixel check can tell face and shadow
// apart from caption ink or pictures.
const QColor Face(0xC8, 0xC8, 0xC8);
const QColor Shadow(0x80, 0x80, 0x80);

// Only pixel (0, 0) is clear, so a check anywhere else in the picture reads the fill colour.
QPixmap SolidPicture(QSize size, const QColor& color) {
    // One see-through corner pixel keeps the alpha channel: not a bitmap, so no colour of it
    // turns transparent.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.setPixelColor(0, 0, Qt::transparent);
    return QPixmap::fromImage(image);
}

// A button on a magenta host with a known face and shadow colour.
class ButtonFixture : public ::testing::Test {
protected:
    // The 120 x 40 size at (10, 10) on the host is what every pixel coordinate below assumes.
    ButtonFixture() : button(host.Parent()) {
        QPalette p = button.palette();
        p.setColor(QPalette::Button, Face);
        p.setColor(QPalette::Dark, Shadow);
        p.setColor(QPalette::ButtonText, Qt::black);
        button.setPalette(p);
        button.setGeometry(10, 10, 120, 40);
    }

    QImage Render() { return host.Render(button); }

    // The local, scene and global positions are all (5, 5); sending the event directly makes the
    // button act as hovered without a pointer.
    void Enter() {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &enter);
    }
    void Leave() {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
    }
    // Forges one tick of the button's own fade timer by its id, so each fade step happens on
    // demand; the ASSERT ends only Tick, but the failure is still recorded for the test.
    void Tick() {
        ASSERT_NE(button.DimmingTimer(), 0) << "no fade timer runs";
        QTimerEvent tick(button.DimmingTimer());
        QCoreApplication::sendEvent(&button, &tick);
    }

    ControlHost host;
    TKestButton button;
};

// ---------------------------------------------------------------------------
// Image placement: content rectangle (10, 20) - (110, 80), a 16 x 12 image, margin 4.

struct PlacementCase {
    const char* name;
    TKestButtonLayout layout;
    QPoint image;
    int alignment;
    QRect text; // the content left for text beside the image
    // False where the text keeps the whole content rectangle.
    bool textBeside;
};

class ButtonPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ButtonPlacement, FollowsTheLayoutTable) {
    const PlacementCase& t = GetParam();
    // With content (10, 20, 100, 60), a 16 x 12 image and margin 4, a centred image sits at x = 10
    // + (100 - 16) / 2 = 52 and y = 20 + (60 - 12) / 2 = 44; on a side it sits the margin in, at x
    // 14 or 110 - 4 - 16 = 90 and y 24 or 80 - 4 - 12 = 64.
    const auto p = TKestButton::PlaceImage(t.layout, QRect(10, 20, 100, 60), QSize(16, 12), 4);
    EXPECT_EQ(p.imageTopLeft, t.image);
    EXPECT_EQ(p.captionAlignment, t.alignment);
    EXPECT_EQ(p.textRect, t.text);
    EXPECT_EQ(p.textBesideImage, t.textBeside);
}

const QRect Whole(10, 20, 100, 60);
// Text beside a left image runs from 14 + 16 = 30 to 110 - 4 = 106, so its width is 76; beside a
// top image it runs from 24 + 12 = 36 to 76, so its height is 40; the centre and the four corners
// keep the whole rectangle.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ButtonPlacement,
    ::testing::Values(
        PlacementCase{"Center", blCenter, {52, 44}, Qt::AlignHCenter | Qt::AlignVCenter, Whole, false},
        PlacementCase{"Left", blLeft, {14, 44}, Qt::AlignLeft | Qt::AlignVCenter,
                      QRect(30, 20, 76, 60), true},
        PlacementCase{"TopLeft", blTopLeft, {14, 24}, Qt::AlignLeft | Qt::AlignTop,
                      QRect(30, 20, 76, 60), true},
        PlacementCase{"Top", blTop, {52, 24}, Qt::AlignHCenter | Qt::AlignTop,
                      QRect(10, 36, 100, 40), true},
        PlacementCase{"TopRight", blTopRight, {90, 24}, Qt::AlignRight | Qt::AlignTop, Whole, false},
        PlacementCase{"Right", blRight, {90, 44}, Qt::AlignRight | Qt::AlignVCenter,
                      QRect(14, 20, 76, 60), true},
        PlacementCase{"BottomRight", blBottomRight, {90, 64}, Qt::AlignRight | Qt::AlignBottom,
                      Whole, false},
        PlacementCase{"Bottom", blBottom, {52, 64}, Qt::AlignHCenter | Qt::AlignBottom,
                      QRect(10, 24, 100, 40), true},
        PlacementCase{"BottomLeft", blBottomLeft, {14, 64}, Qt::AlignLeft | Qt::AlignBottom, Whole,
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonFixture, LayoutsWithoutTextBesideTheImageDrawNoCaption) {
    button.SetFlat(true);
    button.SetColor(FromQColor(Face));
    button.SetCaption(QStringLiteral("Caption"));
    button.SetPicture(SolidPicture({16, 16}, Qt::red));
    // Counts dark pixels, those with red + green + blue below 200: black caption ink counts, while
    // the face (600), the red picture (255) and the magenta host (510) do not.
    auto inkPixels = [this] {
        const QImage image = Render();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() + c.green() + c.blue() < 200;
            }
        return n;
    };
    // The centre and corner layouts must draw no caption at all; blLeft then shows that the
    // counter does see text.
    for (TKestButtonLayout layout : {blCenter, blTopRight, blBottomRight, blBottomLeft}) {
        button.SetLayout(layout);
        EXPECT_EQ(inkPixels(), 0) << "layout " << int(layout);
    }
    button.SetLayout(blLeft);
    EXPECT_GT(inkPixels(), 0) << "the caption beside the image";
}

// ---------------------------------------------------------------------------
// Texts beside an image

TEST_F(ButtonFixture, TopLeftCaptionAndDescriptionKeepTheMarginFromImageAndEachOther) {
    button.setGeometry(10, 10, 180, 70);
    button.SetFlat(true);
    button.SetColor(FromQColor(Face));
    button.SetLayout(blTopLeft);
    button.SetMargin(4);
    button.SetPicture(SolidPicture({16, 16}, Qt::red));
    button.SetCaption(QStringLiteral("Caption"));
    button.SetDescription(QStringLiteral("R&D notes"));

    // Content starts inside the one-pixel border and the pixel the face leaves: (2, 2).
    const int imageRight = 2 + 4 + 16;
    // The caption's top-left is (22 + 4, 2 + 4) = (26, 6); the description starts one caption line
    // plus the margin lower, at the caption's left edge.
    const auto t = button.TextPlacement();
    const int captionHeight = QFontMetrics(button.font()).height();
    EXPECT_EQ(t.caption.topLeft(), QPoint(imageRight + 4, 2 + 4));
    EXPECT_EQ(t.description.top(), t.caption.top() + captionHeight + 4);
    EXPECT_EQ(t.description.left(), t.caption.left());

    // The ink stays inside those places.
    const QImage image = Render();
    // Bounds every pixel right of the picture that is neither face nor shadow, which is the drawn
    // text.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = imageRight; x < image.width(); ++x)
            if (image.pixelColor(x, y) != Face && image.pixelColor(x, y) != Shadow)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), t.caption.left());
    EXPECT_GE(ink.top(), t.caption.top());
    EXPECT_LT(ink.top(), t.caption.bottom());
    EXPECT_GT(ink.bottom(), t.description.top()) << "description drawn below the caption";
}

TEST_F(ButtonFixture, ChangeOfScaleThreeHalvesScalesMarginAndDescriptionFont) {
    QFont small = button.font();
    small.setPixelSize(11);
    button.SetDescriptionFont(small);
    button.SetMargin(4);
    // At scale 3/2 the margin goes from 4 to 6, the pixel size goes from 11 to 16.5 and is shown
    // as 17, and 144 equals 96 x 3 / 2.
    button.ChangeScale(3, 2);
    EXPECT_EQ(button.Margin(), 6);
    EXPECT_EQ(button.DescriptionFont().pixelSize(), 17); // 16.5 rounds away from zero
    EXPECT_EQ(button.PixelsPerInch(), 144);
}

// ---------------------------------------------------------------------------
// Pictures

struct PictureCase {
    const char* name;
    bool enabled, disabledPicture;
    QColor shown;
};

class ButtonPictures : public ButtonFixture, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(ButtonPictures, DisabledButtonPrefersItsDisabledPicture) {
    const PictureCase& t = GetParam();
    button.SetPicture(SolidPicture({16, 16}, Qt::red));
    if (t.disabledPicture)
        button.SetDisabledPicture(SolidPicture({16, 16}, Qt::blue));
    button.setEnabled(t.enabled);
    // (60, 20) is the middle of the 120 x 40 button, inside the centred 16 x 16 picture; a
    // disabled button shows its disabled picture only when one is set.
    EXPECT_EQ(Render().pixelColor(60, 20), t.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonPictures,
                         ::testing::Values(PictureCase{"DisabledWithOwn", false, true, Qt::blue},
                                           PictureCase{"DisabledWithout", false, false, Qt::red},
                                           PictureCase{"EnabledWithBoth", true, true, Qt::red}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture without alpha is drawn see-through by default, with the bottom-left pixel's colour,
// green here, as the clear one: green shows the face while the red centre pixel stays, and
// SetBitmapTransparent(false) draws the green.
TEST_F(ButtonFixture, OpaqueBitmapDropsItsBottomLeftColourUnlessOpaqueIsAsked) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.setPixelColor(8, 8, Qt::red);
    button.SetPicture(QPixmap::fromImage(image));
    // Centred image: top-left at (51, 11) in the classic content (3, 3) - (116, 36).
    const QImage transparent = Render();
    EXPECT_EQ(transparent.pixelColor(51 + 8, 11 + 8), Qt::red);
    EXPECT_EQ(transparent.pixelColor(51 + 2, 11 + 2), Face);
    button.SetBitmapTransparent(false);
    EXPECT_EQ(Render().pixelColor(51 + 2, 11 + 2), Qt::green);
}

TEST_F(ButtonFixture, PlainButtonIgnoresTheFlatColours) {
    // A button that is not owner-drawn renders pixel for pixel the same after the flat colours
    // change.
    EXPECT_FALSE(button.IsOwnerDrawn());
    const QImage before = Render();
    button.SetColor(clRed);
    button.SetBorderColor(clBlue);
    EXPECT_EQ(Render(), before);
}

// ---------------------------------------------------------------------------
// Flat face and pressed frame

TEST_F(ButtonFixture, PressedFlatButtonFramesItsContentInBlackUnlessAPressedImageIsSet) {
    button.SetFlat(true);
    button.SetColor(clWhite);
    button.SetBorderColor(clGreen);
    // Pixel (0, 0) is the one-pixel border in clGreen, which reads as (0, 128, 0), and (1, 1) is
    // the white face.
    EXPECT_EQ(Render().pixelColor(0, 0), QColor(0, 0x80, 0));
    EXPECT_EQ(Render().pixelColor(1, 1), Qt::white);
    button.setDown(true);
    // When pressed, a black frame appears inside the face pixel, at (2, 2) and along the top at
    // (60, 2).
    EXPECT_EQ(Render().pixelColor(2, 2), Qt::black);
    EXPECT_EQ(Render().pixelColor(60, 2), Qt::black);

    TKestImageList images(QSize(8, 8));
    images.Add(SolidPicture({8, 8}, Qt::red));
    images.Add(SolidPicture({8, 8}, Qt::blue));
    button.SetImages(&images);
    button.SetImageIndex(0);
    button.SetPressedImageIndex(1);
    // With a pressed image index the frame is not drawn: (2, 2) stays white, and the 8 x 8 blue
    // image sits centred at ((120 - 8) / 2, (40 - 8) / 2) = (56, 16).
    const QImage pressed = Render();
    EXPECT_EQ(pressed.pixelColor(2, 2), Qt::white);
    EXPECT_EQ(pressed.pixelColor(56 + 4, 16 + 4), Qt::blue) << "pressed image shown";
}

TEST_F(ButtonFixture, GradientFaceRunsTopToBottom) {
    button.SetFlat(true);
    button.SetBorderWidth(0);
    button.SetGradient(true);
    button.SetColor(clBlack);
    button.SetColorGradient(clWhite);
    const QImage image = Render();
    // With no border, row 0 shows the start colour and row 39, the last of 40 rows, the end
    // colour; matching pixels at both ends of row 20 show the colour does not vary across a row.
    EXPECT_EQ(image.pixelColor(60, 0), Qt::black);
    EXPECT_EQ(image.pixelColor(60, 39), Qt::white);
    EXPECT_EQ(image.pixelColor(0, 20), image.pixelColor(119, 20));
}

// ---------------------------------------------------------------------------
// Hot-tracking

TEST_F(ButtonFixture, WithoutFlatHotTrackHoveringChangesNothing) {
    button.SetFlat(true);
    button.SetHotColor(clRed);
    // Without SetFlatHotTrack, entering neither marks the button entered nor swaps in the hot
    // colour; the colour stays clBtnFace, which the button has before any SetColor.
    Enter();
    EXPECT_FALSE(button.Entered());
    EXPECT_EQ(button.CurrentColor(), clBtnFace);
}

TEST_F(ButtonFixture, HotTrackSwitchesToHotColoursAndBack) {
    button.SetFlat(true);
    button.SetFlatHotTrack(true);
    button.SetColor(clWhite);
    button.SetHotColor(clRed);
    Enter();
    EXPECT_EQ(button.CurrentColor(), clRed);
    EXPECT_EQ(Render().pixelColor(60, 5), Qt::red);
    // A new normal colour waits until the mouse has left.
    button.SetColor(clBlue);
    EXPECT_EQ(button.CurrentColor(), clRed);
    Leave();
    EXPECT_EQ(button.CurrentColor(), clBlue);
    // Without smooth hot-tracking, the colour changes at once on leaving and no fade timer is left
    // running.
    EXPECT_EQ(button.DimmingTimer(), 0);
}

TEST_F(ButtonFixture, SmoothHotTrackFadesInQuartersAndOutAgain) {
    button.SetFlat(true);
    button.SetFlatHotTrack(true);
    button.SetSmoothHotTrack(true);
    button.SetColor(clBlack);
    button.SetHotColor(clWhite);
    auto grey = [](int v) { return RGB(v, v, v); };

    Enter();
    // Each step mixes in a further quarter of white: 255 x 1/4 = 63.75 is shown as 64, then 127.5
    // as 128, 191.25 as 191, and 255 at step 4, where the timer stops.
    EXPECT_EQ(button.DimmingStep(), 1);
    EXPECT_EQ(button.CurrentColor(), grey(64));
    EXPECT_NE(button.DimmingTimer(), 0);
    for (int expected : {128, 191, 255}) {
        Tick();
        EXPECT_EQ(button.CurrentColor(), grey(expected));
    }
    EXPECT_EQ(button.DimmingStep(), 4);
    EXPECT_EQ(button.DimmingTimer(), 0) << "the fade-in stops at full hot colour";
    EXPECT_EQ(Render().pixelColor(60, 5), Qt::white);

    Leave();
    // Leaving drops straight to step 3 (191) and the ticks count down; reaching step 0 still
    // leaves the timer running, and only the next tick stops it.
    EXPECT_EQ(button.CurrentColor(), grey(191));
    for (int expected : {128, 64, 0}) {
        Tick();
        EXPECT_EQ(button.CurrentColor(), grey(expected));
    }
    EXPECT_NE(button.DimmingTimer(), 0) << "step 0 is reached, the timer still runs";
    Tick();
    EXPECT_EQ(button.DimmingStep(), 0);
    EXPECT_EQ(button.DimmingTimer(), 0);
    EXPECT_EQ(button.CurrentColor(), grey(0));
}

TEST_F(ButtonFixture, LeavingDuringTheFadeInTurnsBackOnTheRunningTimer) {
    button.SetFlat(true);
    button.SetFlatHotTrack(true);
    button.SetSmoothHotTrack(true);
    button.SetColor(clBlack);
    button.SetHotColor(clWhite);
    Enter();
    Tick(); // step 2
    const int timer = button.DimmingTimer();
    Leave();
    // Leaving at step 2 goes back to step 1 on the same timer id rather than a new timer; two
    // ticks reach step 0 and then stop the timer.
    EXPECT_EQ(button.DimmingStep(), 1);
    EXPECT_EQ(button.DimmingTimer(), timer);
    Tick();
    Tick();
    EXPECT_EQ(button.DimmingStep(), 0);
    EXPECT_EQ(button.DimmingTimer(), 0);
}

// ---------------------------------------------------------------------------
// Keyboard

TEST(KestButtonKeys, SpaceEnterAndEscapeClickTheRightButton) {
    QDialog dialog;
    QLineEdit edit(&dialog);
    TKestButton ok(QStringLiteral("OK"), &dialog);
    ok.move(0, 40);
    // One button is both default and cancel with modal result 1, so Return and Escape from the
    // line edit must each click it.
    ok.SetDefault(true);
    ok.SetCancel(true);
    ok.SetModalResult(1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy clicks(&ok, &QAbstractButton::clicked);

    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 1) << "Enter clicks the default button";
    EXPECT_EQ(dialog.result(), 1) << "the click ends the dialog with the modal result";

    // The dialog is shown again before each key, so the key reaches a visible dialog.
    dialog.show();
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(clicks.count(), 2) << "Escape clicks the cancel button";
    // Result 1 rather than a rejection shows that Escape went through the button's click and its
    // modal result.
    EXPECT_EQ(dialog.result(), 1);

    dialog.show();
    ok.setFocus();
    // Space reaches the focused button itself, not through its default or cancel role.
    QTest::keyClick(&ok, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 3) << "Space clicks the focused button";
}

TEST(KestButtonKeys, NeitherDefaultNorCancelIgnoresEnterAndEscape) {
    QWidget window;
    QLineEdit edit(&window);
    TKestButton button(QStringLiteral("Apply"), &window);
    button.move(0, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    edit.setFocus();
    // In a plain window a button with neither role ignores Return and Escape from the edit; once
    // SetCancel is set, Escape clicks it there too.
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(clicks.count(), 0);
    button.SetCancel(true);
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(clicks.count(), 1) << "outside a dialog too";
}

} // namespace
