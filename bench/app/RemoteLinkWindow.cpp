// The monitor's window over links of every kind a lab meets: its manager's socket is reached
// through a relay that passes bytes but no descriptors (as a forward over ssh does) and holds
// every chunk a delay in each direction. For each link condition (0, 20, 200 and 600 ms one
// way; the manager stopped; no manager; a far side that answers nonsense) the window runs in a
// process of its own (under a private Xvfb when there is one, else offscreen), polling as it
// does for a user, while Tab is pressed every 150 ms:
// - key: from the key event's posting to its delivery to the window (how long the UI thread
//   made the key wait), p50 / p99 / max;
// - key-to-repaint: from the posting to the end of the next repaint of the diagram (where one
//   is shown), p50 / p99 / max;
// - requests per poll: requests that reached the far side / requests the window made.
//
//   bench_remote_link_window [SECONDS per condition]     (default 15)
#include "BenchSetup.h"
#include "EndWithTheTest.h"
#include "FakeManager.h"
#include "ManagerFixture.h"
#include "ProcessFigures.h"
#include "PrivateXServer.h"
#include "SocketRelay.h"
#include "app/Main.h"
#include "app/MyScrollBox.h"
#include "app/SnapshotPoll.h"
#include "localization/LocalizationResStrings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Notes when each posted key reaches the window and when the diagram is painted next.
class KeyTimer : public QObject {
public:
    explicit KeyTimer(QWidget* diagram) : m_diagram(diagram) {}
    std::vector<double> delivered, repainted;
    Clock::time_point posted{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (posted == Clock::time_point{})
            return false;
        if (event->type() == QEvent::KeyPress && m_deliveredFor != posted) {
            m_deliveredFor = posted;
            delivered.push_back(msSince(posted));
        }
        if (event->type() == QEvent::Paint && m_repaintedFor != posted && watched->isWidgetType() &&
            (watched == m_diagram || m_diagram->isAncestorOf(static_cast<QWidget*>(watched)))) {
            m_repaintedFor = posted;
            repainted.push_back(msSince(posted));
        }
        return false;
    }

private:
    QWidget* m_diagram;
    Clock::time_point m_deliveredFor{}, m_repaintedFor{};
};

std::string percentiles(std::vector<double> values) {
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
    char text[96];
    std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f ms (%zu)", at(0.5), at(0.99),
                  values.back(), values.size());
    return text;
}

int runWindow(int argc, char** argv, int seconds) {
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    TMainForm form;
    form.ShowBench(QStringLiteral("bench"));
    form.resize(1000, 700);
    KeyTimer keys(form.ScrollBoxWidget());
    app.installEventFilter(&keys);
    int polls = 0, allPolls = 0;
    QObject::connect(&form.SnapshotPoll(), &TSnapshotPoll::Polled, [&] { ++polls, ++allPolls; });
    form.show();

    // Settle: the first diagram (or, at most 10 s, the service message), then two more polls.
    const auto giveUp = Clock::now() + 10s;
    while (Clock::now() < giveUp && (form.Hardwares().empty() || !form.PanelCaption().isEmpty()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (const int until = allPolls + 2; allPolls < until && Clock::now() < giveUp + 5s;)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    polls = 0;
    QTimer press;
    press.setInterval(150);
    QObject::connect(&press, &QTimer::timeout, [&] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        keys.posted = Clock::now();
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
        QApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier));
    });
    press.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();
    std::printf("    key delivered %s; key-to-repaint %s; %d polls; round trip %d ms\n",
                percentiles(keys.delivered).c_str(), percentiles(keys.repainted).c_str(), polls,
                form.SnapshotPoll().RoundTripMs());
    std::printf("    shows: %s%s\n", qPrintable(form.PanelCaption().isEmpty() ? form.StatusText()
                                                                           : form.PanelCaption()),
                form.LinkHintText().isEmpty() ? "" : qPrintable(" / " + form.LinkHintText()));
    std::printf("polls %d\n", allPolls);
    std::fflush(stdout);
    return 0;
}

enum class FarSide { Manager, Stopped, None, Lying };
struct Condition {
    const char* name;
    int oneWayMs;
    FarSide far;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv, std::atoi(argv[2]));
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;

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
        lin.startClient({"--name", "sender " + channel, "--connect", channel, "--master",
                         "--send-rate", std::to_string(7 * hw + 0.5).substr(0, 4)});
        lin.startClient({"--name", "listener " + channel, "--connect", channel});
    }
    const std::string liarPath = dir.filePath(QStringLiteral("liar.sock")).toStdString();
    vorn::test::FakeManager liar(liarPath, [](uint16_t, const std::vector<uint8_t>&) {
        return std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 'n', 'o', 'n', 's', 'e', 'n', 's', 'e'};
    });
    const std::string nothing = dir.filePath(QStringLiteral("nothing.sock")).toStdString();
    vorn::test::TPrivateXServer x;
    std::printf("load average %s before; 8 clients; monitor %s; %d s per condition\n",
                vorn::test::loadAverage().c_str(),
                x.Display().empty() ? "offscreen (no Xvfb)" : "under Xvfb", seconds);

    const Condition conditions[] = {
        {"0 ms one way", 0, FarSide::Manager},       {"20 ms one way", 20, FarSide::Manager},
        {"200 ms one way", 200, FarSide::Manager},   {"600 ms one way", 600, FarSide::Manager},
        {"manager stopped (20 ms)", 20, FarSide::Stopped},
        {"no manager (20 ms)", 20, FarSide::None},   {"lying far side (20 ms)", 20, FarSide::Lying},
    };
    int index = 0;
    for (const Condition& condition : conditions) {
        const std::string target = condition.far == FarSide::None    ? nothing
                                   : condition.far == FarSide::Lying ? liarPath
                                                                     : lin.socketPath();
        vorn::test::SocketRelay relay(
            dir.filePath(QStringLiteral("relay-%1.sock").arg(index++)).toStdString(), target,
            std::chrono::milliseconds(condition.oneWayMs));
        if (!relay.ok())
            return 1;
        std::printf("%s:\n", condition.name);
        std::fflush(stdout);
        int output[2];
        if (::pipe(output) != 0)
            return 1;
        const pid_t bench = ::getpid();
        const pid_t monitor = ::fork();
        if (monitor == 0) {
            vorn::test::EndWithTheTest(bench);
            ::dup2(output[1], STDOUT_FILENO);
            ::close(output[0]);
            ::setenv("VORN_MANAGER_SOCKET", relay.path().c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", x.Display().empty() ? "offscreen" : "xcb", 1);
            if (!x.Display().empty())
                ::setenv("DISPLAY", x.Display().c_str(), 1);
            const std::string secondsText = std::to_string(seconds);
            ::execl("/proc/self/exe", argv[0], "--window", secondsText.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        if (condition.far == FarSide::Stopped) {
            // Stopped once the window had its first diagram.
            ::sleep(4);
            lin.pauseManager();
        }
        const auto startedAt = Clock::now();
        const uint64_t requestsBefore = relay.requests();
        const uint64_t connectionsBefore = relay.connections();
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(output[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(n));
        ::close(output[0]);
        int status = 0;
        ::waitpid(monitor, &status, 0);
        if (condition.far == FarSide::Stopped)
            lin.resumeManager();
        const size_t pollsAt = text.rfind("polls ");
        const int polls = pollsAt == std::string::npos ? 0 : std::atoi(text.c_str() + pollsAt + 6);
        std::fputs(text.substr(0, pollsAt).c_str(), stdout);
        const double spent = msSince(startedAt) / 1000;
        std::printf("    %.2f requests per poll reached the far side (%llu in %.0f s, whole "
                    "run); %.2f connections a second\n",
                    polls > 0 ? double(relay.requests() - requestsBefore) / polls : 0.0,
                    static_cast<unsigned long long>(relay.requests() - requestsBefore), spent,
                    double(relay.connections() - connectionsBefore) / spent);
    }
    std::printf("load average %s after\n", vorn::test::loadAverage().c_str());
    return 0;
}
