/*
 * Checks how TWindowRestore reads a stored placement, clamps it and maps it onto a monitor layout,
 * and how it captures and saves a real widget. Placement tests write chosen values through Store,
 * build a restorer with Restorer, call RestoreWindow with no widget, then compare PlacementRect in
 * pixels and Current in stored units. Left, top, width and height are stored as fractions of the
 * monitor, and state and monitor as integers, all under SettingsKey. The form tests place real
 * QWidget windows on the screen that TMonitorLayout::FromPlatform reports.
 */
#include "app/WindowRestore.h"

#include "SettingsFixture.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

namespace {

// One 1920 x 1080 monitor at the origin; the table's pixel rectangles are worked out against it.
TMonitorLayout FullHd() {
    return TMonitorLayout{{QRect(0, 0, 1920, 1080)}, 0};
}

// A member left empty is not written at all, so the restorer meets an absent value rather than a
// zero.
struct TStored {
    std::optional<double> Left, Top, Width, Height;
    std::optional<int> State, Monitor;
};

// Writes only the present members, fractions as floats and state and monitor as integers.
void Store(const TPrivateUserRegistry& reg, const TStored& s) {
    TRegistry key = reg.Key();
    if (s.Left)
        key.WriteFloat(QStringLiteral("WindowLeft"), *s.Left);
    if (s.Top)
        key.WriteFloat(QStringLiteral("WindowTop"), *s.Top);
    if (s.Width)
        key.WriteFloat(QStringLiteral("WindowWidth"), *s.Width);
    if (s.Height)
        key.WriteFloat(QStringLiteral("WindowHeight"), *s.Height);
    if (s.State)
        key.WriteInteger(QStringLiteral("WindowState"), *s.State);
    if (s.Monitor)
        key.WriteInteger(QStringLiteral("StartupMonitor"), *s.Monitor);
}

// Every restorer built here gets an 800 x 400 default size, which is what a start with nothing
// stored falls back to.
TWindowRestore Restorer(const TMonitorLayout& layout) {
    TWindowRestore restore;
    restore.SetMonitorLayout(layout);
    restore.InitWindowRestore(SettingsKey);
    restore.SetDefaultWindowSize(800, 400);
    return restore;
}

// ExpectedLeft is the left fraction Current holds afterwards, which need not match Expected once
// the rectangle is pushed back onto the monitor.
struct TPlacementCase {
    const char* Name;
    TStored Stored;
    QRect Expected;
    double ExpectedLeft;
};

// Test names carry the case name; parameters print as it too.
void PrintTo(const TPlacementCase& c, std::ostream* os) {
    *os << c.Name;
}

class PlacementTable : public ::testing::TestWithParam<TPlacementCase> {};

TEST_P(PlacementTable, ReadsAndPlacesOnAFullHdMonitor) {
    const TPlacementCase& c = GetParam();
    TPrivateUserRegistry reg;
    Store(reg, c.Stored);
    TWindowRestore restore = Restorer(FullHd());
    restore.RestoreWindow(nullptr);
    EXPECT_EQ(restore.PlacementRect(), c.Expected);
    EXPECT_DOUBLE_EQ(restore.Current().Left, c.ExpectedLeft);
}

// Worked numbers: the first start gives ((1920 - 800) / 2, (1080 - 400) / 2) = (560, 340); for
// LeftBeyondRightEdge the width is 0.4 x 1920 = 768 and the left edge moves to 1920 - 768 = 1152
// while Current keeps 0.9; for LeftAboveOne the left becomes 1 - 0.25 = 0.75, which is 1440 px.
INSTANTIATE_TEST_SUITE_P(
    WindowRestore, PlacementTable,
    ::testing::Values(
        // Nothing stored: 800 x 400 centred.
        TPlacementCase{"FirstStart", {}, QRect(560, 340, 800, 400), 560.0 / 1920},
        // Sticking out on the right: moved back to touch the right edge.
        TPlacementCase{"LeftBeyondRightEdge",
                       {0.9, 0.1, 0.4, 0.5, {}, {}},
                       QRect(1152, 108, 768, 540),
                       0.9},
        // A left edge beyond 1 reads as far right as the width allows.
        TPlacementCase{"LeftAboveOne", {1.5, 0.0, 0.25, 0.5, {}, {}},
                       QRect(1440, 0, 480, 540), 0.75},
        // A negative width reads as 0.
        TPlacementCase{"NegativeWidth", {0.5, 0.5, -0.2, 0.25, {}, {}},
                       QRect(960, 540, 0, 270), 0.5},
        // A negative left edge reads as 0; a height above 1 is the monitor's.
        TPlacementCase{"NegativeLeftTallWindow", {-0.3, 0.2, 0.5, 1.7, {}, {}},
                       QRect(0, 0, 960, 1080), 0.0},
        // Monitor 3 does not exist: the primary monitor.
        TPlacementCase{"MonitorGone", {0.25, 0.25, 0.5, 0.5, 0, 3},
                       QRect(480, 270, 960, 540), 0.25}),
    [](const auto& info) { return std::string(info.param.Name); });

// Halves go to the even neighbour and other fractions to the nearest integer; the second half
// shows that the restorer rounds pixel positions the same way.
TEST(WindowRestore, RoundsHalvesToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(640.5), 640);
    EXPECT_EQ(RoundHalfEven(641.5), 642);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(2.51), 3);

    TPrivateUserRegistry reg;
    Store(reg, {0.5, 0.5, 0.25, 0.25, {}, {}});
    // 1281 x 0.5 = 640.5 -> 640; 1283 x 0.5 = 641.5 -> 642.
    TWindowRestore restore = Restorer(TMonitorLayout{{QRect(0, 0, 1281, 1283)}, 0});
    restore.RestoreWindow(nullptr);
    EXPECT_EQ(restore.PlacementRect().topLeft(), QPoint(640, 642));
}

// Monitor 1 is 1280 x 1024 with its top at -200: the left is 0.5 x 1280 = 640 past its edge at
// 1920, the width is 320 and the height is 0.5 x 1024 = 512.
TEST(WindowRestore, UsesTheStoredMonitorByItsNumber) {
    TPrivateUserRegistry reg;
    Store(reg, {0.5, 0.0, 0.25, 0.5, 0, 1});
    const TMonitorLayout two{{QRect(0, 0, 1920, 1080), QRect(1920, -200, 1280, 1024)}, 0};
    TWindowRestore restore = Restorer(two);
    restore.RestoreWindow(nullptr);
    EXPECT_EQ(restore.Current().Monitor, 1);
    EXPECT_EQ(restore.PlacementRect(), QRect(1920 + 640, -200, 320, 512));
}

// The argument order is left, top, width, height: width 1.5 becomes 1.0, which leaves left 1.4 no
// room but 0.0; with width 0.4 and height 0.3, left 1.4 becomes 0.6 and top 2.0 becomes 0.7.
TEST(WindowRestore, DefaultsClampIntoTheMonitor) {
    TWindowRestore restore;
    restore.SetMonitorLayout(FullHd());
    restore.InitWindowRestore(SettingsKey);
    restore.SetDefaultPlacement(1.4, -0.2, 1.5, 0.3);
    EXPECT_DOUBLE_EQ(restore.Defaults().Width, 1.0);
    EXPECT_DOUBLE_EQ(restore.Defaults().Left, 0.0);
    EXPECT_DOUBLE_EQ(restore.Defaults().Top, 0.0);
    restore.SetDefaultPlacement(1.4, 2.0, 0.4, 0.3);
    EXPECT_DOUBLE_EQ(restore.Defaults().Left, 0.6);
    EXPECT_DOUBLE_EQ(restore.Defaults().Top, 0.7);
}

// String and binary values are not parsed, even when their text reads as a number, so the result
// is the first-start rectangle and the normal state.
TEST(WindowRestore, ValuesOfTheWrongTypeReadAsAbsent) {
    TPrivateUserRegistry reg;
    {
        TRegistry key = reg.Key();
        key.WriteString(QStringLiteral("WindowLeft"), QStringLiteral("0.9"));
        key.WriteBinaryData(QStringLiteral("WindowWidth"), QByteArray(4, '\x01'));
        key.WriteString(QStringLiteral("WindowState"), QStringLiteral("2"));
    }
    TWindowRestore restore = Restorer(FullHd());
    restore.RestoreWindow(nullptr);
    EXPECT_EQ(restore.PlacementRect(), QRect(560, 340, 800, 400));
    EXPECT_EQ(restore.Current().State, wsvNormal);
}

// Placing real windows: the offscreen platform's screen stands for the monitor.
class WindowRestoreForm : public ::testing::Test {
protected:
    TPrivateUserRegistry m_reg;
    // The layout comes from the running platform, so the expected rectangles are built from its
    // primary monitor.
    TMonitorLayout m_layout = TMonitorLayout::FromPlatform();
};

// The save records the maximised state but keeps the normal 400 x 300 geometry, with width stored
// as 400 over the monitor width; the restored widget returns to exactly that geometry on
// showNormal.
TEST_F(WindowRestoreForm, MaximizedReopensMaximizedAndKeepsItsNormalSize) {
    const QRect monitor = m_layout.BoundsOf(m_layout.Primary);
    QWidget first;
    first.setGeometry(monitor.left() + 100, monitor.top() + 80, 400, 300);
    first.show();
    first.showMaximized();
    TWindowRestore save;
    save.InitWindowRestore(SettingsKey);
    ASSERT_TRUE(save.SaveWindow(&first));
    EXPECT_EQ(save.Current().State, wsvMaximized);
    EXPECT_DOUBLE_EQ(save.Current().Width, 400.0 / monitor.width());

    QWidget second;
    TWindowRestore restore;
    restore.InitWindowRestore(SettingsKey);
    restore.SetDefaultWindowSize(800, 400);
    restore.RestoreWindow(&second);
    second.show();
    EXPECT_TRUE(second.isMaximized());
    second.showNormal();
    EXPECT_EQ(second.geometry(), QRect(monitor.left() + 100, monitor.top() + 80, 400, 300));
}

// A stored minimised state reopens neither minimised nor maximised.
TEST_F(WindowRestoreForm, MinimizedReopensNormalAtItsNormalPlace) {
    const QRect monitor = m_layout.BoundsOf(m_layout.Primary);
    Store(m_reg, {0.25, 0.25, 0.5, 0.5, wsvMinimized, {}});
    QWidget form;
    TWindowRestore restore;
    restore.InitWindowRestore(SettingsKey);
    restore.RestoreWindow(&form);
    form.show();
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.geometry(),
              QRect(monitor.left() + RoundHalfEven(monitor.width() * 0.25),
                    monitor.top() + RoundHalfEven(monitor.height() * 0.25),
                    RoundHalfEven(monitor.width() * 0.5), RoundHalfEven(monitor.height() * 0.5)));
}

// The widget starts 50 pixels left of the monitor, and capture records left 0.0 instead of a
// negative fraction.
TEST_F(WindowRestoreForm, CaptureClampsAWindowHalfOffTheMonitor) {
    const QRect monitor = m_layout.BoundsOf(m_layout.Primary);
    QWidget form;
    form.setGeometry(monitor.left() - 50, monitor.top() + 10, 300, 200);
    TWindowRestore restore;
    restore.InitWindowRestore(SettingsKey);
    restore.CaptureWindowPlacement(&form);
    EXPECT_DOUBLE_EQ(restore.Current().Left, 0.0);
    EXPECT_EQ(restore.Current().State, wsvNormal);
    EXPECT_EQ(restore.Current().Monitor, m_layout.Primary);
}

TEST(WindowRestore, NothingIsWrittenWhenTheFileCannotBeWritten) {
    TPrivateUserRegistry reg;
    // Set after the private registry exists, this points the registry file at a read-only system
    // path, so writing returns false.
    qputenv("KEST_USER_REGISTRY", "/proc/version");
    TWindowRestore restore;
    restore.SetMonitorLayout(FullHd());
    restore.InitWindowRestore(SettingsKey);
    EXPECT_FALSE(restore.WriteWindowPlacement());
}

} // namespace
