// What carrying frames costs, in one run, beside the raw costs this machine sets:
//   - raw: a Unix-socket round trip between two processes, and waking a process that sleeps
//     on an event descriptor (directly, and through an epoll set as the library's wait
//     descriptor is), as the waker pays for it;
//   - LIN_Read of a message waiting in the client's queue;
//   - the manager's CPU time with one bus at full rate, 1 vorn-client master and 63
//     vorn-client slaves reading everything (each waits on its receive descriptor);
//   - the manager's CPU time for one client writing 1000 frames/s, one LIN_Write per frame
//     and LIN_WriteFrames every 10 ms.
// The manager's time comes from /proc/PID/task/*/schedstat (nanoseconds on a processor,
// exact, unlike the tick-sampled utime/stime). With an earlier build as the second argument,
// the manager figures are measured for it as well, in the same run: either its bin folder
// (its vorn-manager and its own vorn-client run the bus, so a build from before the receive
// rings shows its clients' reading by requests) or a vorn-manager program alone (run with
// today's vorn-client). WriteFrames is skipped for it.
//
//   vorn_frame_path_bench [SECONDS [EARLIER_BIN_FOLDER|EARLIER_VORN_MANAGER [RUNS]]]
//   (10 s per window, 1 run)
#include "EchoProcess.h"
#include "EndWithTheTest.h"
#include "ManagerFixture.h"
#include "ProcessFigures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vorn::test::loadAverage;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vorn::test::ManagerFixture;

constexpr int kSlaves = 63;
constexpr THwHandle kBusHw = 1;
constexpr THwHandle kWriterHw = 2;

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Nanoseconds the process's threads spent on a processor.
uint64_t processCpuNs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    uint64_t total = 0;
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            uint64_t ns = 0;
            in >> ns;
            total += ns;
        }
        ::closedir(dir);
    }
    return total;
}

// ---- Raw costs ----

// A LIN_Write's request and answer sizes, echoed by another process.
double rawRoundTripUs() {
    vorn::bench::EchoProcess echo(8 + 13, 8 + 4);
    constexpr int kTrips = 20000;
    const auto start = Clock::now();
    for (int i = 0; i < kTrips && echo.roundTrip(); ++i) {
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kTrips;
}

// The waker's processor time per wake-up of one of `sleepers` processes that each sleep in
// ppoll on their own event descriptor (or an epoll set holding it), woken all together
// about as often as a bus at full rate ends a frame.
double rawWakeUs(int sleepers, bool throughEpoll) {
    std::vector<int> events;
    std::vector<pid_t> children;
    const pid_t bench = ::getpid();
    for (int i = 0; i < sleepers; ++i) {
        const int event = ::eventfd(0, EFD_NONBLOCK);
        const pid_t child = ::fork();
        if (child == 0) {
            vorn::test::EndWithTheTest(bench);
            int waitOn = event;
            if (throughEpoll) {
                waitOn = ::epoll_create1(0);
                epoll_event e{};
                e.events = EPOLLIN;
                ::epoll_ctl(waitOn, EPOLL_CTL_ADD, event, &e);
            }
            while (true) {
                pollfd entry{waitOn, POLLIN, 0};
                ::ppoll(&entry, 1, nullptr, nullptr);
                uint64_t count = 0;
                (void)!::read(event, &count, sizeof count);
            }
        }
        events.push_back(event);
        children.push_back(child);
    }
    std::this_thread::sleep_for(200ms);
    constexpr int kRounds = 500;
    const uint64_t one = 1;
    double cpu = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::this_thread::sleep_for(9ms);
        const double before = threadCpuUs();
        for (int fd : events) {
            (void)!::write(fd, &one, sizeof one);
        }
        cpu += threadCpuUs() - before;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        ::kill(children[i], SIGKILL);
        ::waitpid(children[i], nullptr, 0);
        ::close(events[i]);
    }
    return cpu / kRounds / sleepers;
}

// ---- Through the manager ----

TClientHandle registerOn(const char* name, std::initializer_list<THwHandle> channels) {
    TClientHandle client = 0;
    if (LIN_RegisterClient(name, 0, &client) != LinErrOk) {
        return 0;
    }
    for (THwHandle hw : channels) {
        LIN_ConnectClient(client, hw);
    }
    return client;
}

uint32_t queueCount(TClientHandle client) {
    uint32_t count = 0;
    LIN_GetClientParam(client, ClientParamReceiveQueueCount, &count, sizeof count);
    return count;
}

// Fills a client's queue from masters on all four default channels, then times LIN_Read
// taking the waiting messages, in blocks of 16 calls. Nanoseconds per call: the median
// block, so a moment in which another process had the processor does not count.
double readWaitingMessageNs() {
    const TClientHandle master = registerOn("bench master", {1, 2, 3, 4});
    const TClientHandle reader = registerOn("bench reader", {1, 2, 3, 4});
    TLinRcvMsg message{};
    LIN_Read(reader, &message); // maps the queue: that round trip is not the figure
    TLinScheduleSlot slot{};
    slot.Frame.FrameId = 1;
    slot.Frame.Length = 8;
    for (THwHandle hw = 1; hw <= 4; ++hw) {
        LIN_InitializeHardware(master, hw, LinModeMaster, 20000);
        LIN_SetSchedule(master, hw, &slot, 1);
    }
    ManagerFixture::waitUntil([&] { return queueCount(reader) >= 1000; }, 30s);
    LIN_UnregisterClient(master);
    constexpr int kBlock = 16;
    std::vector<double> blocks;
    bool more = true;
    while (more) {
        const auto start = Clock::now();
        int taken = 0;
        while (taken < kBlock && (more = LIN_Read(reader, &message) == LinErrOk)) {
            ++taken;
        }
        if (taken == kBlock) {
            blocks.push_back(
                std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kBlock);
        }
    }
    LIN_UnregisterClient(reader);
    if (blocks.empty()) {
        return -1;
    }
    std::nth_element(blocks.begin(), blocks.begin() + blocks.size() / 2, blocks.end());
    return blocks[blocks.size() / 2];
}

uint64_t receivedByAll() {
    uint64_t total = 0;
    for (unsigned h = 1; h <= 255; ++h) {
        uint32_t received = 0;
        if (LIN_GetClientParam(TClientHandle(h), ClientParamReceivedMessages, &received,
                               sizeof received) == LinErrOk) {
            total += received;
        }
    }
    return total;
}

struct Window {
    double percentOfCore = 0;
    double perSecond = 0; // delivered messages or requests
};

// The manager's processor share over `seconds`, and how much `counter` grew per second.
template <typename Counter>
Window measure(pid_t manager, double seconds, Counter counter) {
    const uint64_t count0 = counter();
    const uint64_t cpu0 = processCpuNs(manager);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const uint64_t cpu1 = processCpuNs(manager);
    const uint64_t count1 = counter();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return {double(cpu1 - cpu0) / 1e9 / elapsed * 100, double(count1 - count0) / elapsed};
}

Window busAtFullRate(ManagerFixture& lin, double seconds) {
    std::vector<pid_t> clients;
    clients.push_back(lin.startClient({"--name", "master", "--connect", "1", "--master",
                                       "--bitrate", "19200", "--send-rate", "1000"}));
    for (int i = 0; i < kSlaves; ++i) {
        clients.push_back(lin.startClient(
            {"--name", "slave " + std::to_string(i), "--connect", "1", "--slave", "--bitrate", "0"}));
    }
    ManagerFixture::waitUntil([&] {
        uint8_t connected[256] = {};
        return LIN_GetHardwareParam(kBusHw, HwParamConnectedClients, connected,
                                    sizeof connected) == LinErrOk &&
               connected[0] == kSlaves + 1;
    });
    std::this_thread::sleep_for(2s);
    const Window window = measure(lin.managerPid(), seconds, receivedByAll);
    for (pid_t pid : clients) {
        lin.stopClient(pid);
    }
    return window;
}

// One client writing 1000 frames/s on a channel at 19200 bit/s (the bus carries about 110):
// one request per frame, or the frames due every 10 ms in one request.
Window writerAtRate(pid_t manager, double seconds, bool batched) {
    const TClientHandle writer = registerOn("writer", {kWriterHw});
    LIN_InitializeHardware(writer, kWriterHw, LinModeMaster, 19200);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> requests{0};
    std::thread sender([&] {
        const TLinMsg frame{2, 8, {}, {}};
        std::vector<TLinMsg> batch(10, frame);
        auto next = Clock::now();
        while (!stop.load()) {
            if (batched) {
                next += 10ms;
                LIN_WriteFrames(writer, kWriterHw, batch.data(), uint16_t(batch.size()), nullptr);
            } else {
                next += 1ms;
                LIN_Write(writer, kWriterHw, &frame);
            }
            ++requests;
            std::this_thread::sleep_until(next);
        }
    });
    std::this_thread::sleep_for(1s);
    const Window window = measure(manager, seconds, [&] { return requests.load(); });
    stop = true;
    sender.join();
    LIN_UnregisterClient(writer);
    return window;
}

struct ManagerFigures {
    Window bus;
    Window writes;
    std::optional<Window> batchedWrites;
};

// An earlier build: a bin folder (its manager and client) or a manager program alone.
void useEarlierBuild(ManagerFixture& lin, const std::string& earlier) {
    struct stat info{};
    if (::stat(earlier.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        lin.setManagerProgram(earlier + "/vorn-manager");
        lin.setClientProgram(earlier + "/vorn-client");
    } else {
        lin.setManagerProgram(earlier);
    }
}

std::optional<ManagerFigures> measureManager(const std::string& earlier, double seconds,
                                             bool knowsBatches) {
    ManagerFixture lin;
    if (!earlier.empty()) {
        useEarlierBuild(lin, earlier);
    }
    if (!lin.startManager()) {
        std::fprintf(stderr, "the manager did not start:\n%s", lin.managerLog().c_str());
        return std::nullopt;
    }
    ManagerFigures figures;
    figures.bus = busAtFullRate(lin, seconds);
    figures.writes = writerAtRate(lin.managerPid(), seconds / 2, false);
    if (knowsBatches) {
        figures.batchedWrites = writerAtRate(lin.managerPid(), seconds / 2, true);
    }
    return figures;
}

// Each run's value, " / " between runs; "-" where there is none.
std::string cell(const std::vector<ManagerFigures>& runs, double (*value)(const ManagerFigures&),
                 const char* format) {
    std::string text;
    for (const ManagerFigures& f : runs) {
        const double v = value(f);
        char one[64] = "-";
        if (v >= 0) {
            std::snprintf(one, sizeof one, format, v);
        }
        text += (text.empty() ? "" : " / ") + std::string(one);
    }
    return text.empty() ? "-" : text;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(2.0, std::atof(argv[1])) : 10.0;
    const std::string earlier = argc > 2 ? argv[2] : "";
    const int repeats = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 10) : 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("load average before: %s\n", loadAverage().c_str());

    const double roundTrip = rawRoundTripUs();
    const double wakeDirect = rawWakeUs(kSlaves, false);
    const double wakeEpoll = rawWakeUs(kSlaves, true);
    double readNs = -1;
    {
        ManagerFixture lin;
        if (lin.startManager()) {
            readNs = readWaitingMessageNs();
        }
    }
    // Earlier and this manager take turns, so both see the same moments of the machine.
    std::vector<ManagerFigures> before, after;
    for (int run = 0; run < repeats; ++run) {
        if (!earlier.empty()) {
            if (const auto figures = measureManager(earlier, seconds, false)) {
                before.push_back(*figures);
            }
        }
        if (const auto figures = measureManager("", seconds, true)) {
            after.push_back(*figures);
        }
    }

    std::printf("\n| raw, this machine | figure |\n|---|---|\n");
    std::printf("| Unix-socket round trip between two processes | %.2f us |\n", roundTrip);
    std::printf("| waking one of %d sleeping processes, event descriptor (waker's CPU) | %.2f us |\n",
                kSlaves, wakeDirect);
    std::printf("| the same through an epoll set (the library's wait descriptor) | %.2f us |\n",
                wakeEpoll);
    std::printf("| LIN_Read of a waiting message | %.0f ns |\n", readNs);

    std::printf("\n| the manager's CPU | %s | this manager |\n|---|---|---|\n",
                earlier.empty() ? "(no earlier manager given)" : "earlier manager");
    const auto row = [&](const char* what, double (*value)(const ManagerFigures&),
                         const char* format) {
        std::printf("| %s | %s | %s |\n", what, cell(before, value, format).c_str(),
                    cell(after, value, format).c_str());
    };
    row("bus at full rate, 1 master + 63 reading slaves: % of a core",
        [](const ManagerFigures& f) { return f.bus.percentOfCore; }, "%.2f %%");
    row("delivered messages/s", [](const ManagerFigures& f) { return f.bus.perSecond; }, "%.0f");
    row("CPU per delivered message",
        [](const ManagerFigures& f) {
            return f.bus.perSecond > 0 ? f.bus.percentOfCore / 100 * 1e6 / f.bus.perSecond : -1;
        },
        "%.2f us");
    row("one writer at 1000 frames/s, LIN_Write per frame: % of a core",
        [](const ManagerFigures& f) { return f.writes.percentOfCore; }, "%.2f %%");
    row("the same, requests/s", [](const ManagerFigures& f) { return f.writes.perSecond; },
        "%.0f");
    row("one writer at 1000 frames/s, LIN_WriteFrames every 10 ms: % of a core",
        [](const ManagerFigures& f) {
            return f.batchedWrites ? f.batchedWrites->percentOfCore : -1;
        },
        "%.2f %%");
    row("the same, requests/s",
        [](const ManagerFigures& f) { return f.batchedWrites ? f.batchedWrites->perSecond : -1; },
        "%.0f");
    std::printf("\nload average after: %s\n", loadAverage().c_str());
    return after.empty() ? 1 : 0;
}
