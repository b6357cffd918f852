/*
 * Tests a strip of document tabs drawn in several styles, with images from a TKestImageList,
 * selection, drag reordering and hot tracking. TabSetFixture puts a 300 x 24 strip in a 400 x 100
 * host with two 16 x 16 solid images, black window text and no start margin. Tests render it to an
 * image, then compare the tab rectangles from TabRects and exact pixels. The visible-tab count is
 * settled by a paint, so those tests render before reading it. Mouse helpers send press, move and
 * release events to the strip with one point as both local and global position.
 */
#include "controls/KestMDITabSet.h"

#include "ControlTestSupport.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

const QColor ImageRed(0xFF, 0x00, 0x00);
const QColor ImageBlue(0x00, 0x00, 0xFF);

// Adds full alpha so the result compares equal to pixels read from a render.
QColor Rgb(unsigned rrggbb) {
    return QColor::fromRgb(0xFF000000u | rrggbb);
}

QPixmap Solid(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return pixmap;
}

// A strip as the main window has it: 24 pixels high, 16 x 16 images, no start margin, its
// own background, one tab "USB".
class TabSetFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, host, images, tabs, so host.Parent() exists when
    // tabs is constructed.
    TabSetFixture() : host(400, 100), images(QSize(16, 16)), tabs(host.Parent()) {
        images.Add(Solid(ImageRed));
        images.Add(Solid(ImageBlue));
        QPalette p = tabs.palette();
        p.setColor(QPalette::WindowText, Qt::black);
        tabs.setPalette(p);
        tabs.setGeometry(0, 0, 300, 24);
        // The tab set keeps a pointer to the fixture's list; the last test shows it forgets a list
        // that is destroyed.
        tabs.SetImages(&images);
        tabs.SetStartMargin(0);
        tabs.SetParentBackground(false);
    }

    // An image index of -1 leaves the tab without an image.
    TKestMDITab* AddTab(const QString& text, int image = -1) {
        TKestMDITab* tab = tabs.Tabs().Add();
        tab->SetText(text);
        tab->SetImageIndex(image);
        return tab;
    }

    QImage Render() { return host.Render(tabs); }

    int TextWidth(const QString& text, TTabState state) {
        // Measured in the font for that state, which for a selected tab can be bold.
        return QFontMetrics(tabs.GetTabFont(state).font).horizontalAdvance(text);
    }

    // First column from `from` on, in rows top..bottom, with a pixel darker than `limit`.
    static int FirstDarkColumn(const QImage& image, int from, int top, int bottom, int limit) {
        // Scans columns left to right and, in each, rows top to bottom inclusive; returns -1 if no
        // pixel's grey is below limit.
        for (int x = from; x < image.width(); ++x)
            for (int y = top; y <= bottom; ++y)
                if (qGray(image.pixel(x, y)) < limit)
                    return x;
        return -1;
    }

    void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&tabs, &e);
    }
    void Move(QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
        // Qt::NoButton as buttons makes this a hover move; the default models a drag with the left
        // button held.
        QMouseEvent e(QEvent::MouseMove, at, at, Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&tabs, &e);
    }
    void Release(QPoint at) {
        QMouseEvent e(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&tabs, &e);
    }

    ControlHost host;
    TKestImageList images;
    TKestMDITabSet tabs;
};

// ---------------------------------------------------------------------------
// The main window's strip

TEST_F(TabSetFixture, ModernStripAt96DpiPlacesTabImageAndText) {
    tabs.SetStyle(stVS2012);
    TKestMDITab* usb = AddTab(QStringLiteral("USB"), 1);
    usb->SetSelectedImageIndex(0);
    const QImage image = Render();

    ASSERT_EQ(tabs.TabRects().size(), 1u);
    const auto r = tabs.TabRects()[0];
    const int t = TextWidth(QStringLiteral("USB"), tsSelected);
    // Height 21 leaves the bottom 3 rows, BaselineHeight, for the strip under the tab.
    EXPECT_EQ(r, (TKestMDITabSet::TTabRect{0, 0, t + 16 + 3 + 16 + 8, 21}));
    EXPECT_EQ(tabs.BaselineHeight(), 3);
    for (int y = 21; y < 24; ++y)
        EXPECT_EQ(image.pixelColor(200, y), Rgb(0xFFF0D0)) << "strip row " << y;
    // Row 20 at x = 200 lies beyond the tab, so it shows the strip's own background rather than
    // the tab fill.
    EXPECT_EQ(image.pixelColor(200, 20), Rgb(0x2B3B58)) << "background above the strip";
    // Selected: filled in the strip colour, the selected image at (8, 2), black text from 32.
    EXPECT_EQ(image.pixelColor(0, 0), Rgb(0xFFF0D0));
    EXPECT_EQ(image.pixelColor(r.Right - 1, 20), Rgb(0xFFF0D0));
    // The selected image index 0 (red) is drawn, not the normal index 1 (blue); its 16 x 16 square
    // spans (8, 2) to (23, 17), with (7, 2) and (8, 1) just outside.
    EXPECT_EQ(image.pixelColor(8, 2), ImageRed);
    EXPECT_EQ(image.pixelColor(23, 17), ImageRed);
    EXPECT_EQ(image.pixelColor(7, 2), Rgb(0xFFF0D0));
    EXPECT_EQ(image.pixelColor(8, 1), Rgb(0xFFF0D0));
    // Text is looked for from column 24, just past the image, as the first pixel with grey below
    // 80; the range 32 to 34 allows for a glyph's left bearing.
    const int text = FirstDarkColumn(image, 24, 0, 20, 80);
    EXPECT_GE(text, 32);
    EXPECT_LE(text, 34);
    EXPECT_EQ(tabs.GetTabFontColor(tsSelected), clBlack);
}

// ---------------------------------------------------------------------------
// Styles

struct StyleCase {
    const char* name;
    TKestStyle style;
    QColor background; // left end of the background
    int baseline;
    QColor bottomRow;  // what lies under the tabs, bottom row
    QColor selectedText;
};

class TabSetStyles : public TabSetFixture, public ::testing::WithParamInterface<StyleCase> {};

// Column 299 is the strip's right end, past the single tab, so row 2 shows the background and row
// 23 the bottom of what lies under the tabs.
TEST_P(TabSetStyles, SetColoursBaselineAndTabFonts) {
    const StyleCase& c = GetParam();
    tabs.SetStyle(c.style);
    AddTab(QStringLiteral("One"));
    const QImage image = Render();
    EXPECT_EQ(tabs.BaselineHeight(), c.baseline);
    EXPECT_EQ(image.pixelColor(299, 2), c.background);
    EXPECT_EQ(image.pixelColor(299, 23), c.bottomRow);
    // The selected text colour may be a system colour, so it is resolved against the tab set's
    // palette before comparing.
    EXPECT_EQ(ToQColor(tabs.GetTabFontColor(tsSelected), tabs.palette()), c.selectedText);
}

// VS2008 has no baseline, VS2010 a 4-pixel one and the rest 3; only Light and Dark use white
// selected text.
INSTANTIATE_TEST_SUITE_P(
    Styles, TabSetStyles,
    ::testing::Values(
        StyleCase{"VS2008", stVS2008, Rgb(0xF4F7FC), 0, Rgb(0x69A1BF), Qt::black},
        StyleCase{"VS2010", stVS2010, Rgb(0x2B3B58), 4, Rgb(0xFFE8A6), Qt::black},
        StyleCase{"VS2012", stVS2012, Rgb(0x2B3B58), 3, Rgb(0xFFF0D0), Qt::black},
        StyleCase{"Light", stLight, Rgb(0xE7EFF5), 3, Rgb(0x1762A1), Qt::white},
        StyleCase{"Dark", stDark, Rgb(0x36414A), 3, Rgb(0x1562A3), Qt::white}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TabSetFixture, VS2010TabsAndStripHaveTheirCornerPixels) {
    tabs.SetStyle(stVS2010);
    tabs.SetStartMargin(5);
    AddTab(QStringLiteral("One"));
    AddTab(QStringLiteral("Two"));
    const QImage image = Render();
    const auto selected = tabs.TabRects()[0];
    // The selected tab's top corners and the pixel beside the left one each have their own colour,
    // distinct from the fill at its bottom.
    EXPECT_EQ(image.pixelColor(selected.Left, selected.Top), Rgb(0x566277));
    EXPECT_EQ(image.pixelColor(selected.Left + 1, selected.Top), Rgb(0xC3C5C5));
    EXPECT_EQ(image.pixelColor(selected.Right - 1, selected.Top), Rgb(0x646E82));
    EXPECT_EQ(image.pixelColor(selected.Left + 3, selected.Bottom - 1), Rgb(0xFFE8A6));
    // The strip (rows 20 .. 23) with both ends marked, the left one because of the margin.
    EXPECT_EQ(image.pixelColor(0, 20), Rgb(0x565F69));
    EXPECT_EQ(image.pixelColor(299, 20), Rgb(0x646A6D));
    EXPECT_EQ(image.pixelColor(298, 20), Rgb(0xC6BC95));
    // The last, normal tab ends in a separator.
    const auto normal = tabs.TabRects()[1];
    // Five rows down the last column of the last tab lies its separator.
    EXPECT_EQ(image.pixelColor(normal.Right - 1, normal.Top + 5), Rgb(0x4C6A9C));
}

TEST_F(TabSetFixture, SelectedClassicTabIsBoldAndOtherStylesKeepRegularFonts) {
    // In the fixture's default style the selected tab font is bold.
    EXPECT_TRUE(tabs.GetTabFont(tsSelected).font.bold());
    tabs.SetStyle(stDark);
    EXPECT_FALSE(tabs.GetTabFont(tsSelected).font.bold());
    EXPECT_EQ(tabs.GetTabFontColor(tsNormal), clWhite);
}

TEST_F(TabSetFixture, ChangeOfScaleFollowsThePixelDensity) {
    tabs.SetStyle(stVS2010);
    tabs.SetStartMargin(5);
    // Sizes scale by 3 / 2 with rounding: a height of 23 gives 34.5 -> 35, the start margin of 5
    // gives 7.5 -> 8 and the 4-pixel VS2010 baseline gives 6.
    tabs.ChangeScale(3, 2);
    EXPECT_EQ(tabs.TabHeight(), 35); // 34.5 rounds away from zero
    EXPECT_EQ(tabs.StartMargin(), 8);
    EXPECT_EQ(tabs.EndMargin(), 8);
    EXPECT_EQ(tabs.BaselineHeight(), 6);
    EXPECT_EQ(tabs.Spacing(), 12);
}

// ---------------------------------------------------------------------------
// Widths

TEST_F(TabSetFixture, ClassicTabWithoutTextOrImageHasTheMinimumWidth) {
    AddTab(QString());
    AddTab(QString());
    // SetTabIndexNoEvent updates TabRects at once, with no render needed before reading them.
    tabs.SetTabIndexNoEvent(1);
    const auto& r = tabs.TabRects();
    EXPECT_EQ(r[1].Right - r[1].Left, 15) << "not 2 * 4 + 3 = 11";
    EXPECT_EQ(r[0].Right - r[0].Left, 15) << "11 + 4 before the selected tab is still below 15";
    EXPECT_EQ(r[0].Left, 4) << "classic tabs start one spacing in";
}

TEST_F(TabSetFixture, ClassicTabBeforeTheSelectedOneIsWider) {
    tabs.SetStyle(stVS2008);
    for (const char* text : {"Alpha", "Beta", "Gamma"})
        AddTab(QString::fromLatin1(text));
    // Reads the current rectangles on each call, so it reflects the latest selection.
    auto width = [this](int i) {
        const auto& r = tabs.TabRects();
        return r[static_cast<size_t>(i)].Right - r[static_cast<size_t>(i)].Left;
    };
    auto needed = [this](int i, TTabState state) {
        // A classic tab needs its text width plus 2 * 4 + 3 pixels.
        return TextWidth(tabs.Tabs().Items(i)->Text(), state) + 2 * 4 + 3;
    };
    tabs.SetTabIndexNoEvent(2);
    // With Gamma selected only its left neighbour Beta is 4 wider; after Beta is selected the
    // extra moves to Alpha and Beta is measured in the selected font.
    EXPECT_EQ(width(1), needed(1, tsNormal) + 4);
    EXPECT_EQ(width(0), needed(0, tsNormal));
    tabs.SetTabIndexNoEvent(1);
    EXPECT_EQ(width(0), needed(0, tsNormal) + 4);
    EXPECT_EQ(width(1), needed(1, tsSelected));
    EXPECT_EQ(width(2), needed(2, tsNormal));

    // The selected tab's outline starts 8 pixels left of its rectangle.
    const QImage image = Render();
    const auto r = tabs.TabRects()[1];
    EXPECT_EQ(image.pixelColor(r.Left - 8, r.Bottom - 1), Rgb(0x69A1BF));
    EXPECT_EQ(image.pixelColor(r.Left + 4, r.Bottom), Rgb(0xD2E6FA)) << "line opened under it";
}

// ---------------------------------------------------------------------------
// Visible tabs and selection

TEST_F(TabSetFixture, OnlyTabsThatFitAreDrawnAndTheChangeIsAnnouncedOnce) {
    tabs.SetStyle(stVS2012);
    for (int i = 0; i < 6; ++i)
        AddTab(QStringLiteral("Document %1").arg(i));
    QSignalSpy changes(&tabs, &TKestMDITabSet::Changed);
    Render();
    const auto& r = tabs.TabRects();
    int fit = 0;
    // Counts the leading tabs whose right edge stays within 5 pixels of the 300-pixel strip's end.
    while (fit < 6 && r[static_cast<size_t>(fit)].Right <= 300 - 5)
        ++fit;
    ASSERT_LT(fit, 6) << "the fixture needs tabs that do not all fit";
    EXPECT_EQ(tabs.VisibleTabs(), fit);
    EXPECT_EQ(changes.count(), 0) << "announced after the paint, not inside it";
    // Changed arrives only once queued events are processed, not during the render.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
    Render();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1) << "an unchanged count is not announced again";
}

TEST_F(TabSetFixture, SelectingAHiddenTabMovesItToTheFront) {
    tabs.SetStyle(stVS2012);
    for (int i = 0; i < 6; ++i)
        AddTab(QStringLiteral("Document %1").arg(i));
    Render();
    const int hidden = tabs.VisibleTabs();
    ASSERT_LT(hidden, 6);
    // Captured before selecting, because selecting a hidden tab reorders the list and the index
    // then names another tab.
    TKestMDITab* tab = tabs.Tabs().Items(hidden);
    QSignalSpy selections(&tabs, &TKestMDITabSet::Selected);
    tabs.SetTabIndex(hidden);
    EXPECT_EQ(tabs.TabIndex(), 0);
    EXPECT_EQ(tabs.SelectedTab(), tab);
    EXPECT_EQ(selections.count(), 1);

    // The same index again while it is hidden moves again; while visible it does nothing.
    Render();
    // Tab 0 is now selected and visible, so selecting it again emits nothing; the hidden last tab
    // still moves to the front when selected without an event.
    tabs.SetTabIndex(0);
    EXPECT_EQ(selections.count(), 1);
    TKestMDITab* last = tabs.Tabs().Items(5);
    tabs.SetTabIndexNoEvent(5);
    EXPECT_EQ(tabs.SelectedTab(), last);
    EXPECT_EQ(tabs.Tabs().IndexOf(last), 0);
}

TEST_F(TabSetFixture, IndexOutOfBoundsIsAnErrorThatChangesNothing) {
    AddTab(QStringLiteral("A"));
    AddTab(QStringLiteral("B"));
    tabs.SetTabIndex(1);
    for (int bad : {-2, 2}) {
        // Both -2 and 2, one past the last, throw out_of_range with this message, and the
        // selection stays at 1.
        try {
            tabs.SetTabIndex(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Tab index out of bounds");
        }
    }
    EXPECT_EQ(tabs.TabIndex(), 1);
    QSignalSpy selections(&tabs, &TKestMDITabSet::Selected);
    EXPECT_THROW(tabs.SetTabIndexNoEvent(7), std::out_of_range);
    tabs.SetTabIndex(0);
    EXPECT_EQ(selections.count(), 1) << "the announcement is back after a failed silent call";
    // -1 is accepted and clears the selection.
    tabs.SetTabIndex(-1);
    EXPECT_EQ(tabs.SelectedTab(), nullptr);
}

TEST_F(TabSetFixture, DeletingTheSelectedLastTabSelectsTheNewLast) {
    AddTab(QStringLiteral("A"));
    AddTab(QStringLiteral("B"));
    AddTab(QStringLiteral("C"));
    tabs.SetTabIndex(2);
    QSignalSpy selections(&tabs, &TKestMDITabSet::Selected);
    // Removing the selected last tab selects the new last one and emits Selected once; removing
    // the rest leaves index -1.
    tabs.Tabs().Delete(2);
    EXPECT_EQ(tabs.TabIndex(), 1);
    EXPECT_EQ(tabs.SelectedTab()->Text(), QStringLiteral("B"));
    EXPECT_EQ(selections.count(), 1);
    tabs.Tabs().Delete(0);
    tabs.Tabs().Delete(0);
    EXPECT_EQ(tabs.TabIndex(), -1);
    EXPECT_EQ(tabs.SelectedTab(), nullptr);
}

TEST_F(TabSetFixture, FindAndIndexOfIgnoreTheCaseOfAsciiLettersOnly) {
    AddTab(QStringLiteral("usb"));
    AddTab(QString::fromUtf8("Ärger"));
    // Only ASCII letters fold: usb matches USB, and ÄRGER matches Ärger because only RGER differ
    // in case, while ärger differs from Ärger in a non-ASCII letter.
    EXPECT_EQ(tabs.Tabs().IndexOf(QStringLiteral("USB")), 0);
    EXPECT_EQ(tabs.Tabs().Find(QString::fromUtf8("ärger")), nullptr);
    EXPECT_EQ(tabs.Tabs().IndexOf(QString::fromUtf8("ÄRGER")), 1);
}

// ---------------------------------------------------------------------------
// Mouse

class TabSetMouse : public TabSetFixture {
protected:
    TabSetMouse() {
        tabs.SetStyle(stVS2012);
        for (const char* text : {"First", "Second", "Third"})
            AddTab(QString::fromLatin1(text));
        // Rendered once so TabRects holds all three tabs before any mouse event.
        Render();
    }
    int Centre(int i) {
        const auto& r = tabs.TabRects()[static_cast<size_t>(i)];
        // Integer centre, e.g. Left 10 and Right 61 give 10 + 51 / 2 = 35.
        return r.Left + (r.Right - r.Left) / 2;
    }
};

TEST_F(TabSetMouse, ClickSelectsAtOnceAndAnnouncesOnRelease) {
    QSignalSpy selections(&tabs, &TKestMDITabSet::Selected);
    // The press selects at once; Selected waits for the release.
    Press({Centre(1), 10});
    EXPECT_EQ(tabs.TabIndex(), 1);
    EXPECT_EQ(selections.count(), 0);
    Release({Centre(1), 10});
    EXPECT_EQ(selections.count(), 1);
    Press({Centre(1), 10});
    Release({Centre(1), 10});
    EXPECT_EQ(selections.count(), 1) << "a click on the selected tab announces nothing";
}

TEST_F(TabSetMouse, DragMovesOnlyWithinNinePixelsOfTheNeighboursCentre) {
    TKestMDITab* first = tabs.Tabs().Items(0);
    Press({Centre(0), 10});
    // The press selected the first tab; at Centre(1) - 10 it is one pixel too far to move, while
    // at Centre(1) - 9 it swaps with its neighbour and stays selected at index 1.
    Move({Centre(1) - 10, 10});
    EXPECT_EQ(tabs.Tabs().IndexOf(first), 0);
    Move({Centre(1) - 9, 10});
    EXPECT_EQ(tabs.Tabs().IndexOf(first), 1);
    EXPECT_EQ(tabs.TabIndex(), 1);
    Release({Centre(1) - 9, 10});
}

TEST_F(TabSetMouse, HotTabAndMouseOverFollowThePointer) {
    QSignalSpy over(&tabs, &TKestMDITabSet::MouseOverTab);
    // A hover over the third tab makes it hot, and MouseOverTab carries that tab as its argument.
    Move({Centre(2), 10}, Qt::NoButton);
    EXPECT_EQ(tabs.HotTabIndex(), 2);
    ASSERT_EQ(over.count(), 1);
    EXPECT_EQ(over.at(0).at(0).value<TKestMDITab*>(), tabs.Tabs().Items(2));
    EXPECT_EQ(Render().pixelColor(Centre(2), 1), Rgb(0x4B5C74));
    Move({Centre(0), 10}, Qt::NoButton);
    EXPECT_EQ(tabs.HotTabIndex(), -1) << "the selected tab is never hot";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&tabs, &leave);
    // Moving onto tab 0 emits once more and leaving the strip emits a third time, carrying
    // nullptr.
    EXPECT_EQ(over.count(), 3);
    EXPECT_EQ(over.at(2).at(0).value<TKestMDITab*>(), nullptr);
}

TEST_F(TabSetFixture, TabsLoseTheirImagesWithTheImageList) {
    tabs.SetStyle(stVS2012);
    // The list is owned by the test and destroyed below while the tab set still refers to it.
    auto list = std::make_unique<TKestImageList>(QSize(16, 16));
    list->Add(Solid(ImageBlue));
    tabs.SetImages(list.get());
    AddTab(QStringLiteral("USB"), 0);
    EXPECT_EQ(Render().pixelColor(8, 2), ImageBlue);
    const int withImage = tabs.TabWidth(0);
    // Destroying the list clears Images() and takes the image's 16 pixels plus 8 more off the tab
    // width.
    list.reset();
    EXPECT_EQ(tabs.Images(), nullptr);
    EXPECT_EQ(tabs.TabWidth(0), withImage - 16 - 8);
    EXPECT_NE(Render().pixelColor(8, 2), ImageBlue);
}

} // namespace
