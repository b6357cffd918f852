/*
 * Tests TFrameResizer in two ways: the static ResizedGeometry through a table of drags on a
 * 400x300 frame at (100, 100) with a 200x150 minimum, then a real frameless window whose edge
 * grips are checked for placement, cursor, dragging and hiding when the window is maximized. The
 * table only calls the static function, so it needs no window. The live test builds the resizer
 * before the window's geometry is set, so the grips have to follow the window's later size.
 */
#include "app/FrameResizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One table row. Delta is the mouse movement. Expected is the whole frame after the drag, with the
// edges that were not dragged left where they were.
struct TResizeCase {
    const char* Name;
    Qt::Edges Edges;
    QPoint Delta;
    QRect Expected;
};

// Test names carry the case name; parameters print as it too.
void PrintTo(const TResizeCase& c, std::ostream* os) {
    *os << c.Name;
}

// Gives each row its own test, named after the row's Name by the generator at the end of
// INSTANTIATE_TEST_SUITE_P.
class ResizeTable : public ::testing::TestWithParam<TResizeCase> {};

TEST_P(ResizeTable, MovesOnlyTheDraggedEdgesAndKeepsTheMinimum) {
    const TResizeCase& c = GetParam();
    const QRect start(100, 100, 400, 300);
    EXPECT_EQ(TFrameResizer::ResizedGeometry(start, c.Edges, c.Delta, QSize(200, 150)),
              c.Expected);
}

// Worked rows: Right with {50, 20} takes only dx, so the width goes from 400 to 450 and dy is
// ignored. LeftPastTheMinimum would make the width 400 - 350 = 50, so the width is held at 200 and
// the left edge stops at 500 - 200 = 300, keeping the right edge fixed.
INSTANTIATE_TEST_SUITE_P(
    FrameResizer, ResizeTable,
    ::testing::Values(
        TResizeCase{"Right", Qt::RightEdge, {50, 20}, QRect(100, 100, 450, 300)},
        TResizeCase{"Left", Qt::LeftEdge, {-30, 0}, QRect(70, 100, 430, 300)},
        TResizeCase{"TopLeftCorner", Qt::TopEdge | Qt::LeftEdge, {10, 20},
                    QRect(110, 120, 390, 280)},
        TResizeCase{"BottomRightCorner", Qt::BottomEdge | Qt::RightEdge, {-10, 40},
                    QRect(100, 100, 390, 340)},
        TResizeCase{"LeftPastTheMinimum", Qt::LeftEdge, {350, 0}, QRect(300, 100, 200, 300)},
        TResizeCase{"BottomPastTheMinimum", Qt::BottomEdge, {0, -290},
                    QRect(100, 100, 400, 150)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FrameResizer, GripsLineTheEdgesAndResizeTheWindow) {
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setMinimumSize(120, 80);
    TFrameResizer resizer(&window);
    window.setGeometry(50, 60, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The grip for one edge or corner is looked up by its Qt::Edges, and a combined value picks a
    // corner grip.
    QWidget* right = resizer.Grip(Qt::RightEdge);
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(right->isVisible());
    // The right grip ends on the window's last pixel column, which is width - 1.
    EXPECT_EQ(right->geometry().right(), window.width() - 1);
    EXPECT_EQ(right->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(resizer.Grip(Qt::LeftEdge | Qt::TopEdge)->cursor().shape(), Qt::SizeFDiagCursor);

    // The offscreen platform offers no system resize: the grip resizes by itself.
    QTest::mousePress(right, Qt::LeftButton, Qt::NoModifier, QPoint(2, 50));
    // The press is at x = 2 and the move is at x = 42, so the drag is 40 pixels. The window should
    // grow from 400 to 440 wide while its position stays the same.
    QMouseEvent move(QEvent::MouseMove, QPointF(42, 50), right->mapToGlobal(QPointF(42, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(right, &move);
    QTest::mouseRelease(right, Qt::LeftButton, Qt::NoModifier, QPoint(42, 50));
    EXPECT_EQ(window.geometry(), QRect(50, 60, 440, 300));
    // Checked again after the resize, because the grip must move to the new right edge.
    EXPECT_EQ(right->geometry().right(), window.width() - 1);

    // A maximized window cannot be resized, so its grips are hidden.
    window.showMaximized();
    EXPECT_FALSE(right->isVisible());
}

} // namespace
