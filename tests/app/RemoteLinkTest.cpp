// The monitor watching a bench over links a lab meets: a real sshd of the test's own forwards
// to a relay on the "bench" that holds every chunk for a delay in each direction before it
// reaches the far side (a real manager, a stopped one, none, or one that answers nonsense).
// The window polls as it does for a user (its own timer and request thread); for each link
// the table says what it must show, and the view is switched while a request is under way to
// show that keys never wait for the manager. Skipped, with the reason, where sshd cannot run.
#include "FakeManager.h"
#include "ManagerFixture.h"
#include "PrivateSshServer.h"
#include "SocketRelay.h"
#include "app/BoxCommands.h"
#include "app/CommandSet.h"
#include "app/IdentifyTimer.h"
#include "app/Main.h"
#include "app/PopupMenus.h"
#include "app/SnapshotPoll.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "linapi/Protocol.h"
#include "platform/SshTunnel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <sys/prctl.h>
#include <thread>

using vorn::test::FakeManager;
using vorn::test::ManagerFixture;
using vorn::test::PrivateSshServer;
using vorn::test::SocketRelay;

namespace {

using namespace std::chrono_literals;

const char* const kDriverKey =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb]\r\n"
    "\"Start\"=dword:00000003\r\n";

const QString kServiceMessage = QStringLiteral("VORN Device Manager service not started!");

enum class FarSide { Manager, Stalled, Gone, Lying };

struct LinkCase {
    const char* name;
    std::chrono::milliseconds oneWay;
    FarSide far;
    const char* sshdOption; // nullptr: forwarding allowed
    // What the window shows once the link settled.
    bool diagram;           // the bench's channel (else the service message)
    bool slowLine;          // the status line says the link is slow
    const char* statusText; // a part of the status line, or of the line under the message
};

void PrintTo(const LinkCase& link, std::ostream* out) {
    *out << link.name;
}

const LinkCase kLinks[] = {
    {"Local", 0ms, FarSide::Manager, nullptr, true, false, "1 Client on 1 Hardware channel"},
    {"Lan20ms", 20ms, FarSide::Manager, nullptr, true, false, "1 Client on 1 Hardware channel"},
    {"Far200ms", 200ms, FarSide::Manager, nullptr, true, true, "Slow link to the bench"},
    {"Far600ms", 600ms, FarSide::Manager, nullptr, true, true, "Slow link to the bench"},
    {"Stalled", 20ms, FarSide::Stalled, nullptr, true, false, "has not answered since"},
    {"ForwardingRefused", 0ms, FarSide::Manager, "AllowTcpForwarding no", false, false,
     "AllowStreamLocalForwarding, and AllowTcpForwarding"},
    {"ManagerGone", 20ms, FarSide::Gone, nullptr, false, false, ""},
    {"LyingFarSide", 20ms, FarSide::Lying, nullptr, false, false, ""},
};

// Runs the event loop (the window's timer, the request thread's answers) until the condition
// holds or the time is up.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 60s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

void pumpFor(std::chrono::milliseconds duration) {
    pumpUntil([] { return false; }, duration);
}

QStringList rowNames(const TLINHardwareDisplay& box) {
    QStringList names;
    for (const TInfoSection& section : box.ShownSections())
        for (const auto& row : section.Rows)
            names << row.Param;
    return names;
}

class RemoteLink : public testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        const LinkCase& link = GetParam();
        ASSERT_TRUE(m_dir.isValid());
        const std::string dir = m_dir.path().toStdString();
        std::filesystem::create_directories(dir + "/ssh");
        std::filesystem::create_directories(dir + "/bench-run");
        std::filesystem::create_directories(dir + "/desk-run");
        std::filesystem::permissions(dir + "/desk-run", std::filesystem::perms::owner_all);
        m_sshd = std::make_unique<PrivateSshServer>(dir + "/ssh");
        if (link.sshdOption)
            m_sshd->setServerOptions({link.sshdOption});
        if (!m_sshd->start())
            GTEST_SKIP() << "no sshd for the test: " << m_sshd->whyNot();

        const std::string managerSocket = dir + "/bench-run/vorn-manager.sock";
        if (link.far == FarSide::Lying) {
            // Every answer is bytes no manager sends: a header that claims a huge message.
            m_liar = std::make_unique<FakeManager>(
                managerSocket, [](uint16_t, const std::vector<uint8_t>&) {
                    return std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 'n', 'o', 'n', 's',
                                                'e', 'n', 's', 'e'};
                });
            ASSERT_TRUE(m_liar->listening());
        } else if (link.far != FarSide::Gone) {
            StartManager(managerSocket);
        }
        m_relay = std::make_unique<SocketRelay>(dir + "/bench-run/relay.sock", managerSocket,
                                                link.oneWay);
        ASSERT_TRUE(m_relay->ok());

        QFile registry(m_dir.filePath(QStringLiteral("machine.reg")));
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
        registry.write(kDriverKey);
        registry.close();
        qputenv("KEST_MACHINE_REGISTRY", registry.fileName().toLocal8Bit());
        qputenv("VORN_SSH", QByteArray::fromStdString(m_sshd->sshProgram()));
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir + "/desk-run"));

        std::string error;
        m_tunnel = std::make_unique<vorn::SshTunnel>(
            *vorn::RemoteBench::parse("localhost:" + m_relay->path(), &error));
        ASSERT_TRUE(m_tunnel->open(&error)) << error;
        qputenv("VORN_MANAGER_SOCKET", QByteArray::fromStdString(m_tunnel->localSocket()));
    }

    void TearDown() override {
        if (m_managerStopped)
            ::kill(pid_t(m_manager.processId()), SIGCONT);
        for (QProcess* process : {&m_client, &m_manager}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(20'000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // A manager with one client on channel 2, reached directly (not through the link).
    void StartManager(const std::string& socket) {
        for (QProcess* process : {&m_manager, &m_client})
            process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        const QString path = QString::fromStdString(socket);
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(QString::fromStdString(ManagerFixture::managerProgram()),
                        {QStringLiteral("--socket"), path});
        const QString client = QString::fromStdString(ManagerFixture::clientProgram());
        const auto state = [&] {
            QProcess run;
            run.start(client, {QStringLiteral("--socket"), path, QStringLiteral("--state")});
            run.waitForFinished(30'000);
            return run.exitCode() == 0 ? QString::fromLocal8Bit(run.readAllStandardOutput())
                                       : QString();
        };
        ASSERT_TRUE(ManagerFixture::waitUntil([&] { return !state().isEmpty(); }));
        m_client.start(client, {QStringLiteral("--socket"), path, QStringLiteral("--name"),
                                QStringLiteral("Bench"), QStringLiteral("--connect"),
                                QStringLiteral("2")});
        ASSERT_TRUE(ManagerFixture::waitUntil(
            [&] { return state().contains(QStringLiteral("\"Bench\"")); }));
    }

    void StopManager() {
        ASSERT_EQ(::kill(pid_t(m_manager.processId()), SIGSTOP), 0);
        m_managerStopped = true;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PrivateSshServer> m_sshd;
    std::unique_ptr<FakeManager> m_liar;
    std::unique_ptr<SocketRelay> m_relay;
    std::unique_ptr<vorn::SshTunnel> m_tunnel;
    QProcess m_manager;
    QProcess m_client;
    bool m_managerStopped = false;
};

bool showsDiagram(const TMainForm& form) {
    return form.PanelCaption().isEmpty() && form.Hardwares().size() == 1 &&
           form.Hardwares().front()->Handle() == 2;
}

TEST_P(RemoteLink, WindowSaysWhatTheLinkIsAndAnswersKeys) {
    const LinkCase& link = GetParam();
    TMainForm form;
    form.ShowBench(QStringLiteral("localhost"));
    form.SetLinkProblemSource([this] { return QString::fromStdString(m_tunnel->problem()); });
    form.resize(900, 600);
    form.show();

    if (link.far == FarSide::Stalled) {
        ASSERT_TRUE(pumpUntil([&] { return showsDiagram(form); }));
        StopManager();
    }
    const QString expected = QString::fromLatin1(link.statusText);
    const auto shows = [&] {
        const QString text = form.StatusText() + QLatin1Char('\n') + form.LinkHintText();
        return (link.diagram ? showsDiagram(form) : form.PanelCaption() == kServiceMessage) &&
               text.contains(expected) && form.SnapshotPoll().SlowLink() == link.slowLine;
    };
    ASSERT_TRUE(pumpUntil(shows)) << "status: " << qPrintable(form.StatusText())
                                  << "\ncaption: " << qPrintable(form.PanelCaption())
                                  << "\nhint: " << qPrintable(form.LinkHintText())
                                  << "\nround trip: " << form.SnapshotPoll().RoundTripMs();

    // Requests stay one per poll, and a bench that is gone or talks nonsense is asked no
    // more than once a second (each attempt is a new ssh channel on the bench).
    const uint64_t requestsBefore = m_relay->requests();
    const uint64_t connectionsBefore = m_relay->connections();
    int polls = 0;
    const auto counted = QObject::connect(&form.SnapshotPoll(), &TSnapshotPoll::Polled,
                                          [&] { ++polls; });
    pumpFor(5s);
    QObject::disconnect(counted);
    EXPECT_LE(m_relay->connections() - connectionsBefore, 6u);
    if (link.diagram && link.far == FarSide::Manager) {
        EXPECT_LE(m_relay->requests() - requestsBefore, uint64_t(polls) + 1) << polls << " polls";
    }
    EXPECT_TRUE(shows()) << "status: " << qPrintable(form.StatusText());

    if (!link.diagram)
        return;
    // A view switch while a request is under way: the boxes show the new view's rows at once,
    // from the last copy. Against the stopped manager the request waits for its timeout, so
    // it is still under way after the switch: the key did not wait for it.
    ASSERT_TRUE(pumpUntil([&] { return form.SnapshotPoll().Busy(); }, 10s));
    const QStringList statusRows = rowNames(*form.Hardwares().front());
    form.ViewAction(dmHandles)->trigger();
    const bool stillBusy = form.SnapshotPoll().Busy();
    EXPECT_EQ(form.DisplayMode(), dmHandles);
    EXPECT_NE(rowNames(*form.Hardwares().front()), statusRows);
    EXPECT_TRUE(showsDiagram(form));
    if (link.far != FarSide::Stalled)
        return;
    EXPECT_TRUE(stillBusy);

    // Identify and the status-frames switch ask the bench off the UI thread as well: with the
    // manager stopped, each returns while the poll's own request is still under way, and a
    // tick while an identify request is under way asks nothing more.
    TIdentifyTimer& identify = form.BoxCommands().Identifier();
    ASSERT_TRUE(form.Menus().PopupFor(form.Hardwares().front(), QPoint(0, 0)));
    form.Menus().HwPopupMenu()->hide();
    form.Commands().HwIdentify->trigger();
    identify.IdentifyTimerTimer();
    identify.IdentifyTimerTimer();
    EXPECT_EQ(identify.Count(), 2);
    TClientDisplay* client = form.Nets().front()->Clients().front();
    ASSERT_TRUE(form.Menus().PopupFor(client, QPoint(0, 0)));
    form.Menus().ClientPopupMenu()->hide();
    form.Menus().ClientPopupMenuPopup();
    form.Commands().ClientStatusFrames->trigger();
    EXPECT_TRUE(form.SnapshotPoll().Busy()) << "a command waited for the stopped manager";
}

INSTANTIATE_TEST_SUITE_P(Links, RemoteLink, testing::ValuesIn(kLinks),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
