/*
 * Tests a label with hot tracking: while the mouse is over it, it can switch to a hot font colour
 * and underline its text, and it emits MouseEnter, MouseLeave and Clicked. LabelFixture builds a
 * sized label in a ControlHost parent and drives it by sending enter, leave and mouse events
 * straight to the widget. The tests then check the FontColor property, the WindowText colour in
 * the widget's palette and the rendered pixels. InkOf counts pixels of one exact colour in a
 * render, which shows both whether text is drawn in that colour and whether an underline is
 * present.
 */
#include "controls/KestLabel.h"

#include "ControlTestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const TColor LinkColour = HexColor(0x94B2CC);
const TColor HotColour = HexColor(0xFF8118);

class LabelFixture : public ::testing::Test {
protected:
    // Hot tracking is switched on here; the defaults test shows it starts off. adjustSize after
    // the move sizes the label to its text.
    LabelFixture() : label(QStringLiteral("www.example.test"), host.Parent()) {
        label.move(10, 10);
        label.adjustSize();
        label.SetFontColor(LinkColour);
        label.SetHotFontColor(HotColour);
        label.SetHotTrack(true);
    }

    void Enter() {
        // The point (2, 2) lies inside the label; local, scene and global positions are all given.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), label.mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(&label, &enter);
    }

    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
    }

    // The colour applied to the widget's palette, as opposed to the FontColor property.
    QColor TextColour() const { return label.palette().color(QPalette::WindowText); }

    // Pixels of exactly `colour` in the rendered label, and the longest run of
    // them on one row (an underline runs the width of the text).
    struct Ink {
        int pixels = 0;
        int longestRow = 0;
    };
    Ink InkOf(TColor colour) {
        const QImage image = host.Render(label);
        const QColor wanted = ToQColor(colour);
        Ink ink;
        for (int y = 0; y < image.height(); ++y) {
            // Matching pixels are counted over the whole row without having to be adjacent, so
            // longestRow is the largest count on any one row; an underline row scores high because
            // it spans the text.
            int row = 0;
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == wanted)
                    ++row;
            ink.pixels += row;
            ink.longestRow = std::max(ink.longestRow, row);
        }
        return ink;
    }

    ControlHost host;
    TKestLabel label;
};

TEST(LabelDefaults, HotTrackingIsOffWithUnderlineReady) {
    TKestLabel label;
    EXPECT_FALSE(label.HotTrack());
    EXPECT_TRUE(label.HotUnderline());
    // Both colours default to the system window text colour.
    EXPECT_EQ(label.HotFontColor(), clWindowText);
    EXPECT_EQ(label.FontColor(), clWindowText);
}

struct HoverCase {
    const char* name;
    bool hotTrack, hotUnderline;
    TColor fontColour, hotColour;
    bool underlinedOver;
    TColor colourOver;
};

class LabelHover : public LabelFixture, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(LabelHover, EnterAndLeave) {
    const HoverCase t = GetParam();
    label.SetHotTrack(t.hotTrack);
    label.SetHotUnderline(t.hotUnderline);
    label.SetFontColor(t.fontColour);
    label.SetHotFontColor(t.hotColour);
    QSignalSpy entered(&label, &TKestLabel::MouseEnter);
    QSignalSpy left(&label, &TKestLabel::MouseLeave);

    Enter();
    // Underlining and colour while over depend on the row's flags; leaving always removes the
    // underline and restores the font colour.
    EXPECT_EQ(label.font().underline(), t.underlinedOver);
    EXPECT_EQ(label.FontColor(), t.colourOver);
    EXPECT_EQ(TextColour(), ToQColor(t.colourOver));
    EXPECT_EQ(entered.count(), 1);

    Leave();
    EXPECT_FALSE(label.font().underline());
    EXPECT_EQ(label.FontColor(), t.fontColour);
    EXPECT_EQ(TextColour(), ToQColor(t.fontColour));
    EXPECT_EQ(left.count(), 1);
}

// With hot tracking off nothing changes on entry, yet MouseEnter and MouseLeave are still emitted
// once each, as every row checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelHover,
    ::testing::Values(
        HoverCase{"TrackAndUnderline", true, true, LinkColour, HotColour, true, HotColour},
        HoverCase{"TrackWithoutUnderline", true, false, LinkColour, HotColour, false, HotColour},
        HoverCase{"NoTracking", false, true, LinkColour, HotColour, false, LinkColour},
        HoverCase{"HotColourEqualsFontColour", true, true, HotColour, HotColour, true, HotColour}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LabelFixture, HotColourChangedWhileOverWaitsForTheNextEntry) {
    Enter();
    // Changing the hot colour while over does not recolour the label; the new colour applies only
    // from the next entry, and leaving still returns to LinkColour.
    label.SetHotFontColor(clRed);
    EXPECT_EQ(label.FontColor(), HotColour);
    Leave();
    EXPECT_EQ(label.FontColor(), LinkColour);
    Enter();
    EXPECT_EQ(label.FontColor(), clRed);
}

TEST_F(LabelFixture, RendersInTheHotColourWithAnUnderline) {
    const Ink before = InkOf(HotColour);
    const Ink normal = InkOf(LinkColour);
    // With no font installed nothing is drawn, so the test stops rather than passing on blank
    // renders.
    ASSERT_GT(normal.pixels, 0) << "no font renders text: install fonts-dejavu-core";
    EXPECT_EQ(before.pixels, 0);

    Enter();
    const Ink over = InkOf(HotColour);
    EXPECT_GT(over.pixels, 0);
    EXPECT_EQ(InkOf(LinkColour).pixels, 0);
    // The underline runs under most of the text.
    EXPECT_GT(over.longestRow, label.fontMetrics().horizontalAdvance(label.text()) * 3 / 4);

    Leave();
    const Ink after = InkOf(LinkColour);
    // The same longest row as before entry shows the underline is gone after leaving.
    EXPECT_EQ(after.longestRow, normal.longestRow);
    EXPECT_EQ(InkOf(HotColour).pixels, 0);
}

TEST_F(LabelFixture, SystemFontColourFollowsThePalette) {
    label.SetFontColor(clWindowText);
    QPalette p = host.Parent()->palette();
    // Only the parent's Text role changes, yet the label's WindowText follows, so clWindowText
    // resolves through the Text role of the inherited palette.
    p.setColor(QPalette::Text, QColor(1, 2, 3));
    host.Parent()->setPalette(p);
    EXPECT_EQ(TextColour(), QColor(1, 2, 3));
}

struct ClickCase {
    const char* name;
    Qt::MouseButton button;
    QPointF releaseAt;
    int clicks;
};

class LabelClick : public LabelFixture, public ::testing::WithParamInterface<ClickCase> {};

// The button is held in the press and released in the release; Clicked must fire only for the left
// button released inside, and (-20, 4) lies left of the label.
TEST_P(LabelClick, ClickedOnlyForALeftClickReleasedOverTheLabel) {
    const ClickCase t = GetParam();
    QSignalSpy clicked(&label, &TKestLabel::Clicked);
    const QPointF at(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, at, label.mapToGlobal(at), t.button, t.button,
                      Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, t.releaseAt, label.mapToGlobal(t.releaseAt),
                        t.button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &release);
    EXPECT_EQ(clicked.count(), t.clicks);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelClick,
                         ::testing::Values(ClickCase{"Left", Qt::LeftButton, QPointF(4, 4), 1},
                                           ClickCase{"Right", Qt::RightButton, QPointF(4, 4), 0},
                                           ClickCase{"ReleasedOutside", Qt::LeftButton,
                                                     QPointF(-20, 4), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
