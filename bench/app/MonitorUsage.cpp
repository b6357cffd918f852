// The monitor's CPU share and peak memory while it polls once a second for a while (60 s by
// default) with 64 clients on 16 channels in the Msg.Rate view, frames flowing on every
// channel. The clients are vorn-client processes, so this process holds the monitor alone;
// its CPU time and peak resident memory are read from /proc/self. The manager's CPU share over
// the same time is read from /proc/<pid>; with --no-monitor the window is not shown, which
// gives the manager's share without the monitor for comparison.
//
//   bench_monitor_usage [seconds] [--no-monitor]

#include "BenchSetup.h"
#include "ManagerFixture.h"
#include "ProcessFigures.h"
#include "app/Main.h"
#include "localization/LocalizationResStrings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using vorn::test::cpuSeconds;

constexpr int ClientCount = 64;
constexpr int ChannelCount = 16;

// A field of /proc/self/status in kB, e.g. "VmHWM".
long StatusKilobytes(const char* name) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    PrepareOffscreenRun();
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const bool withMonitor = !(argc > 2 && std::strcmp(argv[2], "--no-monitor") == 0);

    QTemporaryDir dir;
    if (!PrepareDriverKey(dir.path()))
        return 1;
    vorn::test::ManagerFixture lin(SixteenChannelConfig());
    if (!lin.startManager()) {
        std::fprintf(stderr, "vorn-manager did not start:\n%s\n", lin.managerLog().c_str());
        return 1;
    }
    for (int i = 0; i < ClientCount; ++i) {
        const int channel = i % ChannelCount + 1;
        std::vector<std::string> args{"--name", "Usage" + std::to_string(i), "--connect",
                                      std::to_string(channel)};
        if (i < ChannelCount) {
            args.insert(args.end(), {"--master", "--send-rate", "20"});
        }
        if (lin.startClient(args) < 0)
            return 1;
    }
    if (!vorn::test::ManagerFixture::waitUntil([] {
            int registered = 0;
            for (int c = 1; c <= 255; ++c) {
                unsigned char buffer[512];
                if (LIN_GetClientParam(static_cast<TClientHandle>(c), ClientParamConnectedHardware,
                                       buffer, sizeof buffer) == LinErrOk)
                    ++registered;
            }
            return registered == ClientCount;
        })) {
        std::fprintf(stderr, "the clients did not all register\n");
        return 1;
    }

    TMainForm form;
    form.resize(1000, 700);
    if (withMonitor)
        form.show();
    else
        form.PollTimer()->stop();
    form.SetDisplayMode(dmMsgRate);

    const pid_t manager = lin.managerPid();
    const double managerCpuBefore = cpuSeconds(manager);
    const double cpuBefore = cpuSeconds(getpid());
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds(getpid()) - cpuBefore;
    const double managerCpu = cpuSeconds(manager) - managerCpuBefore;

    std::printf("clients %d on %d channels, view Msg.Rate, %.1f s of polling\n", ClientCount,
                ChannelCount, wallSeconds);
    std::printf("last status line: %s\n", qPrintable(form.StatusText()));
    std::printf("monitor %s\n", withMonitor ? "shown and polling" : "not shown (--no-monitor)");
    std::printf("CPU: %.3f s = %.2f %% of one core\n", cpu, 100.0 * cpu / wallSeconds);
    std::printf("manager CPU: %.3f s = %.2f %% of one core\n", managerCpu,
                100.0 * managerCpu / wallSeconds);
    std::printf("peak memory (VmHWM): %.1f MB, now (VmRSS): %.1f MB\n",
                StatusKilobytes("VmHWM") / 1024.0, StatusKilobytes("VmRSS") / 1024.0);
    return 0;
}
