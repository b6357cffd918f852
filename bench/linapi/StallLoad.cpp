// What a busy machine costs LIN applications: 16 vorn-client processes (masters on a schedule
// and slaves writing frames) and, when Xvfb is there, the monitor, all at a lower priority than
// CPU hogs that keep every core busy; the manager is stopped for each stall length in turn,
// then killed. Prints, per stall, the clients still running and how many ended on 1002, and
// at the end how long after the kill each client took to report the lost manager (its exit).
//
//   vorn_stall_load [HOG_SECONDS]      (default 60; the stalls run while the hogs do)
#include "ManagerFixture.h"
#include "PrivateXServer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vorn::test::ManagerFixture;

constexpr int kClients = 16;
constexpr int kLowerPriority = 10; // nice value of the manager, clients and monitor

pid_t startHog() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        volatile unsigned long spin = 0;
        while (true) {
            spin = spin + 1;
        }
    }
    return pid;
}

pid_t startMonitor(const std::string& display, const std::string& directory) {
    const std::string machine = directory + "/machine.reg";
    if (FILE* f = std::fopen(machine.c_str(), "w")) {
        std::fputs("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\System\\"
                   "CurrentControlSet\\Services\\vorn_usb]\r\n",
                   f);
        std::fclose(f);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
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

bool running(pid_t pid) {
    return ::kill(pid, 0) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int hogSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    ManagerFixture lin;
    if (!lin.startManager()) {
        std::fprintf(stderr, "the manager did not start:\n%s", lin.managerLog().c_str());
        return 1;
    }
    ::setpriority(PRIO_PROCESS, lin.managerPid(), kLowerPriority);
    std::vector<pid_t> clients;
    for (int i = 0; i < kClients; ++i) {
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
        hogs.push_back(startHog());
    }
    const auto hogEnd = Clock::now() + std::chrono::seconds(hogSeconds);
    std::printf("%u hogs at nice 0, manager/clients/monitor at nice %d, %s\n", cores,
                kLowerPriority, monitor > 0 ? "monitor under Xvfb" : "no monitor (no Xvfb)");
    std::printf("| stall | clients alive | clients ended on 1002 |\n|---|---|---|\n");
    for (const auto stall : {300ms, 1000ms, 3000ms, 8000ms}) {
        lin.pauseManager();
        std::this_thread::sleep_for(stall);
        lin.resumeManager();
        std::this_thread::sleep_for(3s);
        int alive = 0, lost = 0;
        for (pid_t pid : clients) {
            if (running(pid)) {
                ++alive;
            } else if (lin.clientLog(pid).find("the manager stopped") != std::string::npos) {
                ++lost;
            }
        }
        std::printf("| %.1f s | %d of %d | %d |\n", double(stall.count()) / 1000, alive, kClients,
                    lost);
        std::fflush(stdout);
    }
    while (Clock::now() < hogEnd) {
        std::this_thread::sleep_for(100ms);
    }

    // The kill, with the hogs still running: each client's exit tells it saw 1002.
    const auto killed = Clock::now();
    lin.killManager();
    std::vector<double> exits;
    for (pid_t pid : clients) {
        const int status = lin.waitForClientExit(pid, 20s);
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - killed).count();
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            exits.push_back(ms);
        }
    }
    for (pid_t pid : hogs) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (monitor > 0) {
        ::kill(monitor, SIGKILL);
        ::waitpid(monitor, nullptr, 0);
    }
    std::sort(exits.begin(), exits.end());
    std::printf("after the kill: %zu of %d clients exited with status 3", exits.size(), kClients);
    if (!exits.empty()) {
        std::printf(", the last %.1f ms after the kill (median %.1f ms)", exits.back(),
                    exits[exits.size() / 2]);
    }
    std::printf("\n");
    return exits.size() == size_t(kClients) ? 0 : 1;
}
