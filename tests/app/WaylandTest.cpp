// The monitor in a Wayland session: Qt's Wayland platform under a private compositor (weston),
// with a real manager and a client of this process. The window shows the diagram, menus open
// where they are asked for, commands that need X11 are disabled with the reason, and the title
// bar and the frame's corner move and resize the window through the compositor.
//
// The compositor draws its output into a window of a private X server (its X11 back end) and
// takes that window's pointer: xdotool moves the X server's pointer as a user's hand would, and
// a capture of the X server shows where the compositor put the window.

#include "DriverRegistry.h"
#include "ManagerFixture.h"
#include "PrivateXServer.h"
#include "app/CommandSet.h"
#include "app/Main.h"
#include "app/PopupMenus.h"
#include "display/ClientDisplay.h"
#include "display/LINNetDisplay.h"
#include "linapi/VornApi.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using vorn::test::ManagerFixture;

namespace {

// The X server the compositor draws into, ":N".
QString XDisplay;
// The desktop's colour (weston.ini below): whatever differs from it is a window or the pointer.
constexpr QRgb Desktop = 0xff404040;

TEST(MonitorOnWayland, ShowsTheDiagramAndDisablesWhatNeedsX11WithTheReason) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QTemporaryDir dir;
    ASSERT_TRUE(vorn::test::UseDriverRegistry(dir));
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient("Wayland", 0, &client), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(client, 1), LinErrOk);

    {
        TMainForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 20000));
        form.PollNow(true);
        ASSERT_EQ(form.Nets().size(), 1u);
        ASSERT_EQ(form.Nets().at(0)->Clients().size(), 1u);
        TClientDisplay* box = form.Nets().at(0)->Clients().at(0);

        const QPoint where = box->mapToGlobal(QPoint(4, box->height() - 3));
        ASSERT_TRUE(form.Menus().PopupFor(box, where));
        QMenu* menu = form.Menus().ClientPopupMenu();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000));
        EXPECT_EQ(menu->geometry().topLeft(), where);
        QAction* bringToFront = form.Commands().ClientBringToFront;
        EXPECT_FALSE(bringToFront->isEnabled());
        EXPECT_EQ(bringToFront->toolTip(), KestLoadResString(&Main_NeedsX11));
        EXPECT_TRUE(form.Commands().ClientKill->isEnabled());
        menu->close();
    }
    LIN_UnregisterClient(client);
    KestClearResourceStrings();
    qunsetenv("KEST_MACHINE_REGISTRY");
}

// xdotool on the compositor's X server. The event loop runs meanwhile: the window is this
// process, and answers the compositor while the pointer acts.
bool Pointer(const QStringList& commands) {
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), XDisplay);
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), commands);
    return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 20000) &&
           xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

QStringList At(const QPoint& p) {
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

QImage CaptureScreen() {
    xcb_connection_t* c = xcb_connect(XDisplay.toLocal8Bit().constData(), nullptr);
    QImage copy;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto* reply = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
            nullptr);
        if (reply != nullptr) {
            // 24-bit TrueColor: 32 bits per pixel, blue in the lowest byte, as RGB32 holds it.
            copy = QImage(xcb_get_image_data(reply), screen->width_in_pixels,
                          screen->height_in_pixels, screen->width_in_pixels * 4,
                          QImage::Format_RGB32)
                       .copy();
            std::free(reply);
        }
    }
    xcb_disconnect(c);
    return copy;
}

// The window's top-left corner on the compositor's output: the start of the first run of
// pixels other than the desktop's that is exactly as wide as the window (its top row; the
// pointer is far narrower, and an output not drawn yet has no desktop pixels at all).
std::optional<QPoint> WindowOnScreen(int width) {
    const QImage screen = CaptureScreen();
    for (int y = 0; y < screen.height(); ++y) {
        int run = 0;
        for (int x = 0; x <= screen.width(); ++x) {
            if (x < screen.width() && screen.pixel(x, y) != Desktop) {
                ++run;
                continue;
            }
            if (run == width && x < screen.width())
                return QPoint(x - run, y);
            run = 0;
        }
    }
    return std::nullopt;
}

// Waits until the window shows at the same place in two captures.
std::optional<QPoint> SettledWindowPosition(int width) {
    std::optional<QPoint> previous;
    std::optional<QPoint> current;
    const bool settled = QTest::qWaitFor(
        [&] {
            previous = current;
            current = WindowOnScreen(width);
            return current && previous == current;
        },
        20000);
    return settled ? current : std::nullopt;
}

// Counts the mouse presses the window receives.
class TPressCount : public QObject {
public:
    int Presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++Presses;
        return false;
    }
};

// Presses the left button at a point, then drags by a distance once the window has the press
// (it asks the compositor to move or resize there) and the compositor has had a moment to
// take the pointer; done() tells when the compositor followed, and only then the button goes
// up. The pause is no measurement: a compositor that starts late only moves less, and the
// checks fail.
bool Drag(const QPoint& from, const QPoint& by, const std::function<bool()>& done) {
    TPressCount presses;
    qApp->installEventFilter(&presses);
    const bool pressed = Pointer(At(from) << QStringLiteral("mousedown") << QStringLiteral("1")) &&
                         QTest::qWaitFor([&] { return presses.Presses > 0; }, 20000);
    qApp->removeEventFilter(&presses);
    if (!pressed)
        return false;
    QTest::qWait(500);
    const bool followed = Pointer(At(from + by / 2) << At(from + by)) &&
                          QTest::qWaitFor(done, 20000);
    return Pointer({QStringLiteral("mouseup"), QStringLiteral("1")}) && followed;
}

TEST(MonitorOnWayland, TheTitleBarMovesAndTheCornerResizesTheWindowThroughTheCompositor) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 20000));
    // The compositor moves its pointer by the X pointer's motion, from its output's top-left
    // corner: sent there first, both pointers agree from then on.
    ASSERT_TRUE(Pointer(At(QPoint(0, 0)))) << "install xdotool";
    std::optional<QPoint> start = SettledWindowPosition(form.width());
    ASSERT_TRUE(start) << "the window never showed on the compositor's output";

    // The bottom-right corner, 60 x 40 pixels inwards: the compositor sizes the window.
    const QSize size = form.size();
    const QSize resized = size - QSize(60, 40);
    const QPoint corner = *start + QPoint(size.width() - 2, size.height() - 2);
    ASSERT_TRUE(Drag(corner, QPoint(-60, -40), [&] { return form.size() == resized; }))
        << "size " << form.width() << " x " << form.height();
    start = SettledWindowPosition(resized.width());
    ASSERT_TRUE(start);

    // The title bar, towards the middle of the output: the compositor moves the window.
    const QPoint by(start->x() >= 100 ? -60 : 60, start->y() >= 100 ? -40 : 40);
    const QPoint target = *start + by;
    std::optional<QPoint> now;
    EXPECT_TRUE(Drag(*start + QPoint(200, 10), by,
                     [&] { return (now = WindowOnScreen(resized.width())) == target; }))
        << "from " << start->x() << "," << start->y() << " by " << by.x() << "," << by.y()
        << ", now at " << (now ? now->x() : -1) << "," << (now ? now->y() : -1);
    EXPECT_EQ(form.size(), resized);
}

// A compositor of the test's own, in a private runtime folder, drawing into a private X
// server: no panel, a plain desktop colour, no screen lock.
class TPrivateCompositor {
public:
    TPrivateCompositor() {
        if (!m_runtime.isValid() || m_x.Display().empty())
            return;
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner);
        const QString config = m_runtime.filePath(QStringLiteral("weston.ini"));
        QFile ini(config);
        if (!ini.open(QIODevice::WriteOnly))
            return;
        ini.write(QStringLiteral("[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                                 "background-color=0x%1\nlocking=false\n")
                      .arg(Desktop, 8, 16, QLatin1Char('0'))
                      .toLatin1());
        ini.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_x.Display()));
        m_weston.setProcessEnvironment(env);
        m_weston.setStandardOutputFile(m_runtime.filePath(QStringLiteral("weston.log")));
        m_weston.setStandardErrorFile(m_runtime.filePath(QStringLiteral("weston.log")),
                                      QIODevice::Append);
        m_weston.setChildProcessModifier(
            [test = ::getpid()] { vorn::test::EndWithTheTest(test); });
        m_weston.start(QStringLiteral("weston"),
                       {QStringLiteral("--config=") + config,
                        QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                        QStringLiteral("--socket=wayland-test"), QStringLiteral("--idle-time=0"),
                        QStringLiteral("--width=1280"), QStringLiteral("--height=1024")});
        if (!m_weston.waitForStarted(10000))
            return;
        const QString socket = m_runtime.filePath(QStringLiteral("wayland-test"));
        m_ready = QTest::qWaitFor([&] { return Accepts(socket); }, 20000);
    }
    ~TPrivateCompositor() {
        m_weston.terminate();
        if (!m_weston.waitForFinished(10000))
            m_weston.kill();
    }
    bool Ready() const { return m_ready; }

    // The compositor listens, not only named its socket: libwayland binds the name before it
    // listens, and a client connecting in between is refused.
    static bool Accepts(const QString& socket) {
        const QByteArray path = socket.toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (static_cast<size_t>(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool accepted =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return accepted;
    }
    QString Runtime() const { return m_runtime.path(); }
    QString XDisplay() const { return QString::fromStdString(m_x.Display()); }

private:
    vorn::test::TPrivateXServer m_x;
    QTemporaryDir m_runtime;
    QProcess m_weston;
    bool m_ready = false;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    TPrivateCompositor compositor;
    if (!compositor.Ready()) {
        std::fprintf(stderr, "weston did not start: install weston and xvfb\n");
        return 1;
    }
    XDisplay = compositor.XDisplay();
    qputenv("XDG_RUNTIME_DIR", compositor.Runtime().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // The window draws in shared memory and needs no GL. Left to itself Qt loads its EGL
    // integration, which loads Mesa's software driver and unloads it at exit with an
    // allocation of its own that the sanitizer build then reports from an unknown module.
    qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
    QTemporaryDir settings;
    qputenv("KEST_USER_REGISTRY", settings.filePath(QStringLiteral("user.reg")).toLocal8Bit());
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    const int result = RUN_ALL_TESTS();
    // Closing the Wayland connection and the compositor must not turn a finished run into a
    // timeout of the test runner: past 30 s of tearing down, end with the tests' result.
    std::thread([result] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::fprintf(stderr, "tearing down the compositor took over 30 s: ending without it\n");
        std::_Exit(result);
    }).detach();
    return result;
}
