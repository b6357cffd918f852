// The monitor and vorn-client watching a manager on "another machine": a real
// sshd of the test's own on a loopback port forwards to a real manager, the
// programs reach it with --remote through their own ssh. Skipped, with the
// reason, where sshd cannot run.
#include "ManagerFixture.h"
#include "PrivateSshServer.h"
#include "PrivateXServer.h"
#include "app/Main.h"
#include "controls/KestMDITabSet.h"
#include "display/LINHardwareDisplay.h"
#include "localization/LocalizationResStrings.h"
#include "platform/SshTunnel.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>
#include <fstream>
#include <memory>
#include <string>
#include <sys/prctl.h>

using vorn::test::ManagerFixture;
using vorn::test::PrivateSshServer;

namespace {

using namespace std::chrono_literals;

// Every way to name a bench that ssh could misread is refused before ssh runs.
TEST(RemoteBenchName, IsSplitOrRefusedBeforeSshSeesIt) {
    // The name (titles, the window's place) keeps what tells two benches apart.
    const struct {
        const char* text;
        const char* user;
        const char* host;
        const char* socket;
        const char* name;
    } accepted[] = {
        {"bench-3", "", "bench-3", "", "bench-3"},
        {"lab@bench-3", "lab", "bench-3", "", "lab@bench-3"},
        {"bench-3:/run/vorn-manager/vorn-manager.sock", "", "bench-3",
         "/run/vorn-manager/vorn-manager.sock", "bench-3:/run/vorn-manager/vorn-manager.sock"},
        {"lab@[fe80::1]:/tmp/m.sock", "lab", "fe80::1", "/tmp/m.sock", "lab@[fe80::1]:/tmp/m.sock"},
        {"[::1]", "", "::1", "", "[::1]"},
    };
    for (const auto& test : accepted) {
        std::string error;
        const auto bench = vorn::RemoteBench::parse(test.text, &error);
        ASSERT_TRUE(bench) << test.text << ": " << error;
        EXPECT_EQ(bench->user, test.user) << test.text;
        EXPECT_EQ(bench->host, test.host) << test.text;
        EXPECT_EQ(bench->socket, test.socket) << test.text;
        EXPECT_EQ(bench->name(), test.name) << test.text;
    }
    for (const char* text : {"", "@bench", "lab@", "-oProxyCommand=touch /tmp/x", "-bench",
                             "-l@bench", "bench 3", "bench\n3", "bench:relative.sock",
                             "bench:/a:b.sock", "bench:", "[::1", "[::1]x", "a/b"}) {
        std::string error;
        EXPECT_FALSE(vorn::RemoteBench::parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

const char* const kDriverKey =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb]\r\n"
    "\"Start\"=dword:00000003\r\n";

// A bench: a manager with one client, reachable through a private sshd that
// tells every session the manager's folder as its XDG_RUNTIME_DIR, so the
// programs have to find the socket by asking. This process talks to the
// manager only through the forward (the library keeps its first connection).
class RemoteMonitor : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const std::string dir = m_dir.path().toStdString();
        std::filesystem::create_directories(dir + "/ssh");
        std::filesystem::create_directories(dir + "/bench-run");
        std::filesystem::create_directories(dir + "/desk-run");
        std::filesystem::permissions(dir + "/desk-run", std::filesystem::perms::owner_all);
        m_sshd = std::make_unique<PrivateSshServer>(
            dir + "/ssh", std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir + "/bench-run"});
        if (!m_sshd->start()) {
            GTEST_SKIP() << "no sshd for the test: " << m_sshd->whyNot();
        }
        m_benchSocket = QString::fromStdString(dir + "/bench-run/vorn-manager.sock");
        for (QProcess* process : {&m_manager, &m_client}) {
            // The bench's programs end with the test, whatever happens to it.
            process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        }
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(QString::fromStdString(ManagerFixture::managerProgram()),
                        {QStringLiteral("--socket"), m_benchSocket});
        const auto benchState = [&] {
            return runProgram(clientProgram(),
                              {QStringLiteral("--socket"), m_benchSocket, QStringLiteral("--state")});
        };
        ASSERT_TRUE(ManagerFixture::waitUntil([&] { return benchState().first == 0; }))
            << "the bench's manager did not start";
        m_client.start(clientProgram(), {QStringLiteral("--socket"), m_benchSocket,
                                         QStringLiteral("--name"), QStringLiteral("Remote"),
                                         QStringLiteral("--connect"), QStringLiteral("2")});
        ASSERT_TRUE(ManagerFixture::waitUntil(
            [&] { return benchState().second.contains(QStringLiteral("\"Remote\"")); }))
            << "the bench's client did not start";

        QFile registry(m_dir.filePath(QStringLiteral("machine.reg")));
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
        registry.write(kDriverKey);
        registry.close();
        qputenv("KEST_MACHINE_REGISTRY", registry.fileName().toLocal8Bit());
        qputenv("VORN_SSH", QByteArray::fromStdString(m_sshd->sshProgram()));
        // Where the programs make their end of the forward.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir + "/desk-run"));
        // Only the forward may lead to the manager.
        qputenv("VORN_MANAGER_SOCKET", QByteArray::fromStdString(dir + "/nothing-here.sock"));
    }

    void TearDown() override {
        for (QProcess* process : {&m_client, &m_manager}) {
            process->terminate();
            if (!process->waitForFinished(20'000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    std::string deskRuntime() const { return m_dir.path().toStdString() + "/desk-run"; }

    // What the programs put into the runtime folder: their ends of the forwards. Others use the
    // folder too (a session bus started on demand writes dbus-1/ there), which is not theirs
    // to remove.
    std::vector<std::string> remoteEnds() const {
        std::vector<std::string> ends;
        for (const auto& entry : std::filesystem::directory_iterator(deskRuntime()))
            if (entry.path().filename().string().rfind("vorn-remote-", 0) == 0)
                ends.push_back(entry.path().filename().string());
        return ends;
    }
    static QString clientProgram() {
        return QString::fromStdString(ManagerFixture::clientProgram());
    }

    // Runs a program to its end; its exit code (-1 when it had to be killed) and output.
    static std::pair<int, QString> runProgram(const QString& program, const QStringList& args) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        if (!process.waitForFinished(120'000)) {
            process.kill();
            process.waitForFinished();
            return {-1, QString::fromLocal8Bit(process.readAll())};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAll())};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PrivateSshServer> m_sshd;
    QString m_benchSocket;
    QProcess m_manager;
    QProcess m_client;
};

// The bench's one client on its channel 2.
bool showsDiagram(TMainForm& form) {
    form.PollNow(false);
    return form.PanelCaption().isEmpty() && form.Hardwares().size() == 1 &&
           form.Hardwares().front()->Handle() == 2;
}

bool showsServiceMessage(TMainForm& form) {
    form.PollNow(false);
    return form.PanelCaption() == QStringLiteral("VORN Device Manager service not started!");
}

TEST_F(RemoteMonitor, WindowShowsTheBenchAndComesBackWithSsh) {
    std::string error;
    auto tunnel = std::make_unique<vorn::SshTunnel>(*vorn::RemoteBench::parse("localhost", &error));
    ASSERT_TRUE(tunnel->open(&error)) << error;
    EXPECT_EQ(tunnel->remoteSocket(), m_benchSocket.toStdString());
    EXPECT_EQ(std::filesystem::status(tunnel->localSocket()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    qputenv("VORN_MANAGER_SOCKET", QByteArray::fromStdString(tunnel->localSocket()));

    TMainForm form;
    form.ShowBench(QStringLiteral("localhost"));
    form.resize(900, 600);
    form.show();
    form.PollTimer()->stop();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("VORN Status Display \u2014 localhost"));
    EXPECT_EQ(form.TabSet()->Tabs().Items(0)->Text(), QStringLiteral("USB \u2014 localhost"));
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return showsDiagram(form); }));

    // The connection is lost and ssh cannot get it back: the service message.
    m_sshd->stop();
    const pid_t ssh = tunnel->sshPid();
    ASSERT_GT(ssh, 0);
    ::kill(ssh, SIGKILL);
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return showsServiceMessage(form); }));

    // ssh comes back by itself once the bench answers again, and so does the diagram.
    ASSERT_TRUE(m_sshd->start()) << m_sshd->whyNot();
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return showsDiagram(form); }, 60s));

    tunnel.reset();
    EXPECT_TRUE(remoteEnds().empty()) << "the local end is removed";
}

TEST_F(RemoteMonitor, ProgramsReachTheBenchWithRemoteAndEndTheirSsh) {
    // What a session bus started on demand leaves there (with dbus-x11 installed): not the
    // programs' to remove.
    std::filesystem::create_directories(deskRuntime() + "/dbus-1/services");
    const auto direct =
        runProgram(clientProgram(), {QStringLiteral("--socket"), m_benchSocket, QStringLiteral("--state")});
    ASSERT_EQ(direct.first, 0) << qPrintable(direct.second);
    const auto remote = runProgram(clientProgram(), {QStringLiteral("--remote"), QStringLiteral("localhost"),
                                    QStringLiteral("--state")});
    EXPECT_EQ(remote.first, 0) << qPrintable(remote.second);
    // The same report, but for the time that passed.
    static const QRegularExpression time(QStringLiteral("target time \\d+ us"));
    EXPECT_EQ(QString(remote.second).replace(time, QString()),
              QString(direct.second).replace(time, QString()));

    vorn::test::TPrivateXServer x;
    if (x.Display().empty()) {
        GTEST_SKIP() << "no Xvfb";
    }
    const QString picture = m_dir.filePath(QStringLiteral("remote.png"));
    qputenv("DISPLAY", QByteArray::fromStdString(x.Display()));
    const auto monitor = runProgram(QStringLiteral(VORN_STATUS_DISPLAY_PROGRAM),
                                    {QStringLiteral("-platform"), QStringLiteral("xcb"),
                                     QStringLiteral("--remote"), QStringLiteral("localhost"),
                                     QStringLiteral("--screenshot"), picture});
    EXPECT_EQ(monitor.first, 0) << qPrintable(monitor.second);
    EXPECT_TRUE(QFile::exists(picture));
    EXPECT_TRUE(remoteEnds().empty())
        << "each program removed its end of the forward, and with it ended its ssh";

    // What a program killed by a signal left behind goes at the next start.
    const std::string abandoned = deskRuntime() + "/vorn-remote-999999999-AbCdEf";
    std::filesystem::create_directories(abandoned);
    std::ofstream(abandoned + "/ssh.log") << "from a program that was killed\n";
    const auto again = runProgram(clientProgram(), {QStringLiteral("--remote"),
                                                    QStringLiteral("localhost"),
                                                    QStringLiteral("--state")});
    EXPECT_EQ(again.first, 0) << qPrintable(again.second);
    EXPECT_TRUE(remoteEnds().empty());
}

TEST_F(RemoteMonitor, SshThatWouldHaveToAskIsAClearError) {
    qputenv("VORN_SSH", QByteArray::fromStdString(m_sshd->unauthorizedSshProgram()));
    const auto result = runProgram(clientProgram(), {QStringLiteral("--remote"), QStringLiteral("localhost"),
                                    QStringLiteral("--state")});
    EXPECT_EQ(result.first, 1);
    EXPECT_TRUE(result.second.contains(QStringLiteral("cannot reach localhost over ssh")))
        << qPrintable(result.second);
    EXPECT_TRUE(result.second.contains(QStringLiteral("Permission denied"))) << qPrintable(result.second);
    EXPECT_TRUE(result.second.contains(QStringLiteral("BatchMode"))) << qPrintable(result.second);
}

} // namespace
