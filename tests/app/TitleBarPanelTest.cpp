/*
 * Exercises TTitleBarPanel as the menu widget of a frameless QMainWindow. The fixture shows a 500
 * x 300 window at 100,100, waits until it is exposed, then applies a dark colour set. Tests read
 * painted pixels through grab() and drive the bar with synthetic mouse, key and activation events.
 * They check the button layout, the colours per state, the glyph thickness and the window
 * operations the bar triggers.
 */
#include "app/TitleBarPanel.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// grab() renders the widget into a pixmap, so the colour read is what its paint code draws,
// independent of the screen.
QColor PixelOf(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

// Only the active colours are set here; the inactive case at the end of the painting test still
// expects white.
TTitleBarColors DarkColors() {
    TTitleBarColors colors;
    colors.Background = HexColor(0x2D2D30);
    colors.ButtonBackground = HexColor(0x2D2D30);
    colors.HoverBackground = HexColor(0x3F3F41);
    colors.HoverText = HexColor(0xFFFFFF);
    colors.PressedBackground = HexColor(0x007ACC);
    colors.PressedText = HexColor(0xFFFFFF);
    return colors;
}

class TitleBar : public ::testing::Test {
protected:
    // The ASSERT stops any test whose window never gets exposed; colours are applied only after
    // the window is shown.
    void SetUp() override {
        m_window.setWindowFlag(Qt::FramelessWindowHint);
        m_window.setWindowTitle(QStringLiteral("VORN Status Display"));
        m_bar = new TTitleBarPanel(&m_window);
        m_window.setMenuWidget(m_bar);
        m_window.setCentralWidget(new QWidget(&m_window));
        m_window.setGeometry(100, 100, 500, 300);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_bar->SetColors(DarkColors());
    }

    QMainWindow m_window;
    // Parented to m_window, so it is destroyed with the fixture.
    TTitleBarPanel* m_bar = nullptr;
};

TEST_F(TitleBar, HasTheBarHeightAndButtonsAtTheRight) {
    // 31 is the bar height before any change. geometry().right() is inclusive, so width() - 1
    // means the close button touches the right edge.
    EXPECT_EQ(m_bar->height(), 31);
    EXPECT_EQ(m_bar->CloseButton()->geometry().right(), m_bar->width() - 1);
    EXPECT_LT(m_bar->MaximizeButton()->x(), m_bar->CloseButton()->x());
    EXPECT_LT(m_bar->MinimizeButton()->x(), m_bar->MaximizeButton()->x());
    // Changing the height resizes the bar and its buttons alike.
    m_bar->SetBarHeight(47);
    EXPECT_EQ(m_bar->height(), 47);
    EXPECT_EQ(m_bar->CloseButton()->height(), 47);
}

TEST_F(TitleBar, PaintsTheButtonStatesInTheStylesColours) {
    TCaptionButton* close = m_bar->CloseButton();
    // (2,2) lies away from the glyph, so it reads the button's background.
    const QPoint corner(2, 2);
    EXPECT_EQ(PixelOf(close, corner), QColor(0x2D, 0x2D, 0x30));
    EXPECT_EQ(PixelOf(m_bar, QPoint(m_bar->width() / 3, 2)), QColor(0x2D, 0x2D, 0x30));

    // An Enter event gives the hover colours and setDown gives the pressed ones;
    // StateColors().second is the text colour of the current state.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(close, &enter);
    EXPECT_EQ(PixelOf(close, corner), QColor(0x3F, 0x3F, 0x41));
    close->setDown(true);
    EXPECT_EQ(PixelOf(close, corner), QColor(0x00, 0x7A, 0xCC));
    EXPECT_EQ(close->StateColors().second, HexColor(0xFFFFFF));
    close->setDown(false);
    // Leaving returns the button to its normal state, so the check below sees neither hover nor
    // press.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(close, &leave);

    // Another window takes the focus: the inactive colours.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    // The ActivationChange is sent to the main window by hand. Afterwards the bar must report
    // inactive and paint both itself and the close button white.
    QEvent change(QEvent::ActivationChange);
    QApplication::sendEvent(&m_window, &change);
    EXPECT_FALSE(m_bar->WindowActive());
    EXPECT_EQ(PixelOf(close, corner), QColor(Qt::white));
    EXPECT_EQ(PixelOf(m_bar, QPoint(m_bar->width() / 3, 2)), QColor(Qt::white));
}

// The glyphs' strokes are no hairlines at high densities: one pixel up to 144 dpi (a 47-pixel
// bar), two at 192 dpi (62).
TEST_F(TitleBar, TheGlyphStrokeThickensWithTheBar) {
    const struct {
        int BarHeight;
        int Stroke;
    } cases[] = {{31, 1}, {47, 1}, {62, 2}};
    for (const auto& c : cases) {
        m_bar->SetBarHeight(c.BarHeight);
        const QImage image = m_bar->MinimizeButton()->grab().toImage();
        const QColor background = image.pixelColor(2, 2);
        // The middle column crosses the minimize glyph's stroke, so the count of pixels unlike the
        // background at (2,2) is the stroke's thickness.
        int stroke = 0;
        for (int y = 0; y < image.height(); ++y)
            stroke += image.pixelColor(image.width() / 2, y) != background ? 1 : 0;
        EXPECT_EQ(stroke, c.Stroke) << "bar height " << c.BarHeight;
    }
}

// The maximize button toggles: the second click restores the window, and the exact geometry from
// SetUp must come back. Close hides the window.
TEST_F(TitleBar, ButtonsMaximizeRestoreAndClose) {
    QTest::mouseClick(m_bar->MaximizeButton(), Qt::LeftButton);
    EXPECT_TRUE(m_window.isMaximized());
    QTest::mouseClick(m_bar->MaximizeButton(), Qt::LeftButton);
    EXPECT_FALSE(m_window.isMaximized());
    EXPECT_EQ(m_window.geometry(), QRect(100, 100, 500, 300));

    QTest::mouseClick(m_bar->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(m_window.isVisible());
}

TEST_F(TitleBar, MinimizeButtonMinimizes) {
    QTest::mouseClick(m_bar->MinimizeButton(), Qt::LeftButton);
    EXPECT_TRUE(m_window.windowState() & Qt::WindowMinimized);
}

// (40,10) is on the caption, left of the buttons, so the double-click reaches the bar itself.
TEST_F(TitleBar, DoubleClickMaximizesAndRestores) {
    const QPoint caption(40, 10);
    QTest::mouseDClick(m_bar, Qt::LeftButton, Qt::NoModifier, caption);
    EXPECT_TRUE(m_window.isMaximized());
    QTest::mouseDClick(m_bar, Qt::LeftButton, Qt::NoModifier, caption);
    EXPECT_FALSE(m_window.isMaximized());
}

// Pressing at (40,10) and moving to (70,30) with the left button held must move the window by the
// same 30, 20.
TEST_F(TitleBar, DraggingMovesTheWindowWhereThePlatformCannot) {
    const QPoint start = m_window.pos();
    QTest::mousePress(m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    // The move event reports LeftButton as held, as a real drag would.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 30), m_bar->mapToGlobal(QPointF(70, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_bar, &move);
    QTest::mouseRelease(m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(70, 30));
    EXPECT_EQ(m_window.pos(), start + QPoint(30, 20));
}

// The window menu holds five actions; indices 0, 2 and 4 are Restore, Maximize and Close, as the
// triggers below show. Enablement follows the window state, so Maximize is disabled once the
// window is maximized.
TEST_F(TitleBar, RightClickOpensTheWindowMenu) {
    QTest::mouseClick(m_bar, Qt::RightButton, Qt::NoModifier, QPoint(40, 10));
    QMenu* menu = m_bar->WindowMenu();
    EXPECT_TRUE(menu->isVisible());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions[0]->isEnabled()); // Restore: the window is normal
    EXPECT_TRUE(actions[2]->isEnabled());  // Maximize
    menu->hide();
    actions[2]->trigger();
    EXPECT_TRUE(m_window.isMaximized());
    EXPECT_FALSE(actions[2]->isEnabled());
    actions[4]->trigger();
    EXPECT_FALSE(m_window.isVisible());
}

// The window is made active first so the key event reaches it; Alt+Space then opens the same menu
// as a right click.
TEST_F(TitleBar, AltSpaceOpensTheWindowMenu) {
    m_window.activateWindow();
    QApplication::setActiveWindow(&m_window);
    QTest::keyClick(&m_window, Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(m_bar->WindowMenu()->isVisible());
    m_bar->WindowMenu()->hide();
}

} // namespace
