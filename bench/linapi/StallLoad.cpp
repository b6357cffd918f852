// What a busy machine costs LIN applications: 16 vorn-client processes or as many as asked
// (masters on a schedule and slaves writing frames) and, when Xvfb is there, the monitor, all at a lower priority than
// CPU hogs that keep every core busy; the manager is stopped for each stall length in turn,
// then killed. Prints, per stall, the clients still running, the calls that answered 1002 (a
// client ends on its first one; a probe thread of this program calls every 5 ms besides) and
// the frames lost from the clients' receive queues (each client reports the frames its full
// queue dropped: the manager's received counter less what it read and what waits), and at the
// end how long after the kill each client took to report the lost manager (its exit).
//
//   vorn_stall_load [HOG_SECONDS [CLIENTS]]   (defaults 60 and 16; the stalls run while the hogs
//                                              do; clients go to channels 1 to 4 in turn)
#include "EndWithTheTest.h"
#include "ManagerFixture.h"
#include "ProcessFigures.h"
#include "PrivateXServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vorn::test::loadAverage;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vorn::test::ManagerFixture;

constexpr int kDefaultClients = 16;
constexpr int kLowerPriority = 10; // nice value of the manager, clients and monitor

pid_t startMonitor(const std::string& display, const std::string& directory) {
    const std::string machine = directory + "/machine.reg";
    if (FILE* f = std::fopen(machine.c_str(), "w")) {
        std::fputs("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\System\\"
                   "CurrentControlSet\\Services\\vorn_usb]\r\n",
                   f);
        std::fclose(f);
    }
    const pid_t bench = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        vorn::test::EndWithTheTest(bench);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("KEST_MACHINE_REGISTRY", machine.c_str(), 1);
        ::setenv("KEST_USER_REGISTRY", (directory + "/user.reg").c_str(), 1);
        std::freopen((directory + "/monitor.log").c_str(), "w", stderr);
        ::execl(VORN_STATUS_DISPLAY_PROGRAM, VORN_STATUS_DISPLAY_PROGRAM,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// A LIN application's calls through the stalls: a command over the socket every 5 ms, at the
// clients' priority, counted by result.
class Probe {
public:
    bool start() {
        if (LIN_RegisterClient("probe", 0, &m_client) != LinErrOk) {
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    uint64_t unavailable() const { return m_unavailable.load(); }
    uint64_t calls() const { return m_calls.load(); }
    // When the first 1002 came, on the steady clock; zero before.
    Clock::time_point firstUnavailable() const { return Clock::time_point(Clock::duration(m_first.load())); }

private:
    void run() {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kLowerPriority);
        while (!m_stop.load()) {
            const TLinError result = LIN_SetClientParam(m_client, ClientParamStatusFrames, 0);
            ++m_calls;
            if (result == LinErrServiceUnavailable) {
                int64_t none = 0;
                m_first.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
                ++m_unavailable;
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    TClientHandle m_client = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_calls{0}, m_unavailable{0};
    std::atomic<int64_t> m_first{0};
};

// The frames a client's last report line says its full receive queue dropped.
uint64_t framesLost(const std::string& log) {
    static const std::string kText = " frames lost (receive queue full)";
    const size_t at = log.rfind(kText);
    if (at == std::string::npos) {
        return 0;
    }
    const size_t start = log.find_last_not_of("0123456789", at - 1) + 1;
    return std::strtoull(log.c_str() + start, nullptr, 10);
}

// What the manager counted for the load clients' queues so far (the frames meant for them).
uint64_t framesCounted() {
    uint64_t total = 0;
    for (int handle = 1; handle <= 255; ++handle) {
        char name[49] = {};
        uint32_t received = 0;
        if (LIN_GetClientParam(TClientHandle(handle), ClientParamName, name, sizeof name) ==
                LinErrOk &&
            std::string(name).starts_with("load ") &&
            LIN_GetClientParam(TClientHandle(handle), ClientParamReceivedMessages, &received,
                               sizeof received) == LinErrOk) {
            total += received;
        }
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    const int hogSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int clientCount = argc > 2 ? std::clamp(std::atoi(argv[2]), 4, 200) : kDefaultClients;
    ManagerFixture lin;
    if (!lin.startManager()) {
        std::fprintf(stderr, "the manager did not start:\n%s", lin.managerLog().c_str());
        return 1;
    }
    ::setpriority(PRIO_PROCESS, lin.managerPid(), kLowerPriority);
    std::vector<pid_t> clients;
    for (int i = 0; i < clientCount; ++i) {
        const std::string hw = std::to_string(i % 4 + 1);
        const std::string name = "load " + std::to_string(i);
        // Channels 1 and 2 run as masters with schedules, 3 and 4 as slaves writing frames.
        // A channel has one mode: a client asking for the other one would end on
        // "initialized differently", so every client of a channel asks for the same.
        const bool master = i % 4 < 2;
        const std::vector<std::string> args{"--name",      name,
                                            "--connect",   hw,
                                            master ? "--master" : "--slave",
                                            "--send-rate", master ? "50" : "10"};
        const pid_t pid = lin.startClient(args);
        ::setpriority(PRIO_PROCESS, pid, kLowerPriority);
        clients.push_back(pid);
    }
    vorn::test::TPrivateXServer x;
    const pid_t monitor = x.Display().empty() ? -1 : startMonitor(x.Display(), lin.directory());
    if (monitor > 0) {
        ::setpriority(PRIO_PROCESS, monitor, kLowerPriority);
    }
    std::this_thread::sleep_for(2s);

    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    std::vector<pid_t> hogs;
    for (unsigned i = 0; i < cores; ++i) {
        hogs.push_back(vorn::test::StartCpuHog());
    }
    const auto hogEnd = Clock::now() + std::chrono::seconds(hogSeconds);
    Probe probe;
    if (!probe.start()) {
        std::fprintf(stderr, "the probe could not register\n");
        return 1;
    }
    std::printf("load average %s before; %u hogs at nice 0, manager/clients/probe/monitor at "
                "nice %d, %s\n",
                loadAverage().c_str(), cores, kLowerPriority,
                monitor > 0 ? "monitor under Xvfb" : "no monitor (no Xvfb)");
    std::printf("| stall | clients alive | calls that returned 1002 (clients + probe) | "
                "probe calls | frames queued for the clients | frames lost |\n"
                "|---|---|---|---|---|---|\n");
    std::vector<int> statuses(clients.size(), -1);
    int endedBefore = 0;
    uint64_t probeCallsBefore = probe.calls();
    uint64_t probe1002Before = probe.unavailable();
    uint64_t countedBefore = framesCounted();
    for (const auto stall : {300ms, 1000ms, 3000ms, 8000ms}) {
        lin.pauseManager();
        std::this_thread::sleep_for(stall);
        lin.resumeManager();
        std::this_thread::sleep_for(3s);
        int alive = 0, ended1002 = 0;
        uint64_t lost = 0;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (statuses[i] == -1) {
                int status = 0;
                if (::waitpid(clients[i], &status, WNOHANG) == clients[i]) {
                    statuses[i] = status;
                }
            }
            const std::string log = lin.clientLog(clients[i]);
            lost += framesLost(log);
            if (statuses[i] == -1) {
                ++alive;
            } else if (log.find("the manager stopped") != std::string::npos) {
                ++ended1002;
            }
        }
        const uint64_t probe1002 = probe.unavailable() - probe1002Before;
        const uint64_t counted = framesCounted();
        std::printf("| %.1f s | %d of %d | %llu (%d + %llu) | %llu | %llu | %llu |\n",
                    double(stall.count()) / 1000, alive, clientCount,
                    static_cast<unsigned long long>(ended1002 - endedBefore + probe1002),
                    ended1002 - endedBefore, static_cast<unsigned long long>(probe1002),
                    static_cast<unsigned long long>(probe.calls() - probeCallsBefore),
                    static_cast<unsigned long long>(counted - countedBefore),
                    static_cast<unsigned long long>(lost));
        std::fflush(stdout);
        endedBefore = ended1002;
        probeCallsBefore = probe.calls();
        probe1002Before = probe.unavailable();
        countedBefore = counted;
    }
    while (Clock::now() < hogEnd) {
        std::this_thread::sleep_for(100ms);
    }

    // The kill, with the hogs still running: each client's exit tells it saw 1002. The exits
    // are looked for every millisecond, in whatever order they come.
    const auto killed = Clock::now();
    lin.killManager();
    std::vector<double> exits;
    const auto giveUp = killed + 20s;
    size_t pending = std::count(statuses.begin(), statuses.end(), -1);
    while (pending > 0 && Clock::now() < giveUp) {
        for (size_t i = 0; i < clients.size(); ++i) {
            int status = 0;
            if (statuses[i] != -1 || ::waitpid(clients[i], &status, WNOHANG) != clients[i]) {
                continue;
            }
            statuses[i] = status;
            --pending;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
                exits.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - killed).count());
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    probe.stop();
    const double probeMs =
        probe.firstUnavailable() > killed
            ? std::chrono::duration<double, std::milli>(probe.firstUnavailable() - killed).count()
            : -1;
    for (pid_t pid : hogs) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (monitor > 0) {
        ::kill(monitor, SIGKILL);
        ::waitpid(monitor, nullptr, 0);
    }
    std::sort(exits.begin(), exits.end());
    std::printf("after the kill: %zu of %d clients exited with status 3", exits.size(), clientCount);
    if (!exits.empty()) {
        std::printf(", the last %.1f ms after the kill (median %.1f ms)", exits.back(),
                    exits[exits.size() / 2]);
    }
    std::printf("; the probe's first 1002 %.1f ms after the kill\n", probeMs);
    std::printf("load average %s after\n", loadAverage().c_str());
    return exits.size() == size_t(clientCount) ? 0 : 1;
}
