// The monitor against a manager that answers every request late and offers it no shared-memory
// snapshot: the manager's socket is reached through a relay that passes bytes but no descriptors
// and holds each chunk DELAY_MS in each direction (100 ms: every answer comes 200 ms late), as
// a busy or far-away manager does. Eight vorn-client processes (four masters sending 7.5 to 28.5
// frames/s and four listeners) keep the values moving; they talk to the manager directly.
//
// Measured in a monitor process of its own (this program started again with --window, under a
// private Xvfb when there is one, else offscreen), from the start of its main():
// - how long until its window is mapped (exposed) and shows the diagram (channel boxes painted);
// - then, over SECONDS, the polls that finished (each one a DisplayUpdated), the repaints of the
//   diagram (paint events inside the scroll box, one burst counted once), per second, and the
//   longest time the UI thread did not get to a 20 ms timer (how long the window could not
//   answer the window manager).
//
//   bench_slow_manager_window [SECONDS] [DELAY_MS]     (defaults 30 and 100)
#include "BenchSetup.h"
#include "EndWithTheTest.h"
#include "ManagerFixture.h"
#include "ProcessFigures.h"
#include "PrivateXServer.h"
#include "SocketRelay.h"
#include "app/Main.h"
#include "app/MyScrollBox.h"
#include "localization/LocalizationResStrings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vorn::test::loadAverage;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kWindowCallTimeoutMs = 500; // what the program sets for itself (app/main.cpp)
constexpr auto kGiveUpOnTheWindow = 120s;

double msSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Counts paint bursts inside the diagram: paint events less than 50 ms apart belong to one
// repaint of the window.
class RepaintCounter : public QObject {
public:
    explicit RepaintCounter(QWidget* diagram) : m_diagram(diagram) {}
    std::vector<Clock::time_point> bursts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == m_diagram || m_diagram->isAncestorOf(static_cast<QWidget*>(watched)))) {
            const auto now = Clock::now();
            if (bursts.empty() || now - bursts.back() > 50ms)
                bursts.push_back(now);
        }
        return false;
    }

private:
    QWidget* m_diagram;
};

int runWindow(int argc, char** argv, Clock::time_point started, int seconds) {
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    LIN_SetCallTimeout(kWindowCallTimeoutMs);
    TMainForm form;
    form.resize(1000, 700);
    form.SetDisplayMode(dmMsgRate);
    RepaintCounter repaints(form.ScrollBoxWidget());
    app.installEventFilter(&repaints);
    std::vector<Clock::time_point> polls;
    QObject::connect(&form, &TMainForm::DisplayUpdated, [&polls] { polls.push_back(Clock::now()); });

    Clock::time_point ready{};
    Clock::time_point lastTick = Clock::now();
    double longestStallMs = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (ready != Clock::time_point{})
            longestStallMs = std::max(longestStallMs, msSince(lastTick, now));
        lastTick = now;
        if (ready == Clock::time_point{}) {
            const bool mapped = form.windowHandle() && form.windowHandle()->isExposed();
            if (mapped && !form.Hardwares().empty() && !repaints.bursts.empty() &&
                repaints.bursts.back() > polls.front()) {
                ready = now;
                QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
            } else if (now - started > kGiveUpOnTheWindow) {
                QCoreApplication::quit();
            }
        }
    });
    tick.start();
    form.show();
    QApplication::exec();

    if (ready == Clock::time_point{}) {
        std::printf("the window did not show the diagram within %lld s\n",
                    static_cast<long long>(kGiveUpOnTheWindow.count()));
        return 1;
    }
    double longestGapMs = 0;
    for (size_t i = 1; i < repaints.bursts.size(); ++i)
        if (repaints.bursts[i] > ready)
            longestGapMs = std::max(longestGapMs, msSince(repaints.bursts[i - 1], repaints.bursts[i]));
    double longestPollGapMs = 0;
    for (size_t i = 1; i < polls.size(); ++i)
        if (polls[i] > ready)
            longestPollGapMs = std::max(longestPollGapMs, msSince(polls[i - 1], polls[i]));
    const long pollsAfter =
        std::count_if(polls.begin(), polls.end(), [&](Clock::time_point at) { return at > ready; });
    const long repaintsAfter = std::count_if(repaints.bursts.begin(), repaints.bursts.end(),
                                             [&](Clock::time_point at) { return at > ready; });
    std::printf("window mapped with the diagram %.0f ms after the monitor's start\n",
                msSince(started, ready));
    std::printf("over %d s: %ld polls finished (%.2f/s, longest gap %.0f ms); %ld repaints of the "
                "diagram (%.2f/s, longest gap %.0f ms); UI thread held "
                "at most %.0f ms at a time\n",
                seconds, pollsAfter, double(pollsAfter) / seconds, longestPollGapMs,
                repaintsAfter, double(repaintsAfter) / seconds, longestGapMs,
                longestStallMs);
    std::printf("status line: %s\n", qPrintable(form.StatusText()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto started = Clock::now();
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv, started, std::atoi(argv[2]));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int delayMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100;

    QTemporaryDir dir;
    if (!dir.isValid() || !PrepareDriverKey(dir.path()))
        return 1;
    qputenv("KEST_USER_REGISTRY", dir.filePath(QStringLiteral("user.reg")).toLocal8Bit());
    vorn::test::ManagerFixture lin;
    if (!lin.startManager()) {
        std::fprintf(stderr, "vorn-manager did not start:\n%s\n", lin.managerLog().c_str());
        return 1;
    }
    for (int hw = 1; hw <= 4; ++hw) {
        const std::string channel = std::to_string(hw);
        // Rates that do not divide into the poll period: the Msg.Rate values change.
        lin.startClient({"--name", "sender " + channel, "--connect", channel, "--master",
                         "--send-rate", std::to_string(7 * hw + 0.5).substr(0, 4)});
        lin.startClient({"--name", "listener " + channel, "--connect", channel});
    }
    vorn::test::SocketRelay relay(dir.filePath(QStringLiteral("relay.sock")).toStdString(),
                                  lin.socketPath(), std::chrono::milliseconds(delayMs));
    if (!relay.ok())
        return 1;
    vorn::test::TPrivateXServer x;
    std::printf("load average %s before; every answer %d ms late through the relay, no "
                "snapshot descriptor; 8 clients; monitor %s\n",
                loadAverage().c_str(), 2 * delayMs,
                x.Display().empty() ? "offscreen (no Xvfb)" : "under Xvfb");
    std::fflush(stdout);

    const pid_t bench = ::getpid();
    const pid_t monitor = ::fork();
    if (monitor == 0) {
        vorn::test::EndWithTheTest(bench);
        ::setenv("VORN_MANAGER_SOCKET", relay.path().c_str(), 1);
        if (x.Display().empty()) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("DISPLAY", x.Display().c_str(), 1);
        }
        const std::string secondsText = std::to_string(seconds);
        ::execl("/proc/self/exe", argv[0], "--window", secondsText.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const uint64_t requestsBefore = relay.requests();
    const auto since = Clock::now();
    int status = 0;
    ::waitpid(monitor, &status, 0);
    std::printf("%.1f requests a second went through the relay; load average %s after\n",
                double(relay.requests() - requestsBefore) / (msSince(since) / 1000),
                loadAverage().c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
