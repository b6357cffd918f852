// The monitor in a Wayland session: Qt's Wayland platform under a private headless compositor
// (weston), with a real manager and a client of this process. The window shows the diagram,
// menus open where they are asked for, and commands that need X11 are disabled with the reason.

#include "DriverRegistry.h"
#include "ManagerFixture.h"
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
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using vorn::test::ManagerFixture;

namespace {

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
        form.UpdateDisplay(true);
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

// A headless compositor of the test's own, in a private runtime folder.
class TPrivateCompositor {
public:
    TPrivateCompositor() {
        if (!m_runtime.isValid())
            return;
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_weston.setProcessEnvironment(env);
        m_weston.setStandardOutputFile(m_runtime.filePath(QStringLiteral("weston.log")));
        m_weston.setStandardErrorFile(m_runtime.filePath(QStringLiteral("weston.log")),
                                      QIODevice::Append);
        m_weston.start(QStringLiteral("weston"),
                       {QStringLiteral("--backend=headless-backend.so"),
                        QStringLiteral("--socket=wayland-test"), QStringLiteral("--idle-time=0"),
                        QStringLiteral("--width=1280"), QStringLiteral("--height=1024")});
        if (!m_weston.waitForStarted(10000))
            return;
        const QString socket = m_runtime.filePath(QStringLiteral("wayland-test"));
        m_ready = QTest::qWaitFor([&] { return QFile::exists(socket); }, 20000);
    }
    ~TPrivateCompositor() {
        m_weston.terminate();
        if (!m_weston.waitForFinished(10000))
            m_weston.kill();
    }
    bool Ready() const { return m_ready; }
    QString Runtime() const { return m_runtime.path(); }

private:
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
        std::fprintf(stderr, "weston did not start: install weston\n");
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", compositor.Runtime().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QTemporaryDir settings;
    qputenv("KEST_USER_REGISTRY", settings.filePath(QStringLiteral("user.reg")).toLocal8Bit());
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    return RUN_ALL_TESTS();
}
