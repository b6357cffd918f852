// How soon a client joining or leaving shows on the X server, and what the idle monitor costs,
// measured from outside the monitor: a private Xvfb, a real manager (8 devices x 2 channels),
// 64 idle clients registered by this process, and vorn-status-display as its own process.
//
// - idle CPU: utime + stime of the monitor process (/proc) over a quiet stretch, and how often
//   the X server saw it draw meanwhile;
// - join / leave: this process registers a client and connects it to channel 1 (or unregisters
//   it) and notes the time; the X server's Damage extension reports every drawing into the
//   monitor's window, after each report the window's pixels are fetched (GetImage) and hashed.
//   Once the window has been quiet past the monitor's one-second poll, its pixels are the final
//   picture; the latency is the time of the first report whose pixels were already that picture.
//
//   bench_topology_on_screen [joins, default 30] [idle seconds, default 60]

#include "BenchSetup.h"
#include "EndWithTheTest.h"
#include "ManagerFixture.h"
#include "ProcessFigures.h"
#include "PrivateXServer.h"
#include "linapi/VornApi.h"

#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorn::test::cpuSeconds;

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int IdleClients = 64;
constexpr int Channels = 16;
// Longer than the one-second poll plus a rebuild on a loaded machine: after this the window
// shows what it will show.
constexpr auto SettleTime = std::chrono::milliseconds(2500);

// The monitor's settings: its window fills the screen, so that the joining client's box (the
// fifth of channel 1's row) is in sight.
bool WriteFullScreenPlacement(const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Kestwerk\\VORN Status Display\\3.0]\r\n"
            "\"WindowLeft\"=hex:00,00,00,00,00,00,00,00\r\n"
            "\"WindowTop\"=hex:00,00,00,00,00,00,00,00\r\n"
            "\"WindowWidth\"=hex:00,00,00,00,00,00,f0,3f\r\n"
            "\"WindowHeight\"=hex:00,00,00,00,00,00,f0,3f\r\n";
    return static_cast<bool>(file);
}

pid_t StartMonitor(const std::string& display, const std::string& log) {
    const pid_t bench = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        vorn::test::EndWithTheTest(bench);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (FILE* out = std::freopen(log.c_str(), "w", stdout))
            dup2(fileno(out), STDERR_FILENO);
        execl(VORN_MONITOR_PROGRAM, VORN_MONITOR_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The X side: the monitor's top-level window, its damage reports and its pixels.
class TWindowWatch {
public:
    explicit TWindowWatch(const std::string& display)
        : m_c(xcb_connect(display.c_str(), nullptr)) {}
    ~TWindowWatch() { xcb_disconnect(m_c); }
    TWindowWatch(const TWindowWatch&) = delete;
    TWindowWatch& operator=(const TWindowWatch&) = delete;

    // Finds the largest viewable top-level window of `pid` and starts watching it.
    bool Attach(pid_t pid) {
        if (xcb_connection_has_error(m_c) != 0)
            return false;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (damage == nullptr || damage->present == 0)
            return false;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1),
                                                 nullptr));
        m_window = FindWindow(pid);
        if (m_window == XCB_NONE)
            return false;
        m_damage = xcb_generate_id(m_c);
        xcb_damage_create(m_c, m_damage, m_window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(m_c);
        return true;
    }

    // Waits up to `timeout` for the window to be drawn into; true when it was (and re-arms).
    bool WaitForDrawing(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const bool drawn = (event->response_type & 0x7f) == m_damageEvent;
                std::free(event);
                if (drawn) {
                    xcb_damage_subtract(m_c, m_damage, XCB_NONE, XCB_NONE);
                    xcb_flush(m_c);
                    return true;
                }
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero() || xcb_connection_has_error(m_c) != 0)
                return false;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&fd, 1,
                 static_cast<int>(
                     std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
    }

    // Returns once nothing was drawn for `quiet`.
    void WaitUntilQuiet(Clock::duration quiet) {
        while (WaitForDrawing(quiet)) {
        }
    }

    // A hash of the window's pixels as the X server holds them now.
    std::uint64_t PixelHash() {
        auto* geometry =
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_window), nullptr);
        if (geometry == nullptr)
            return 0;
        const uint16_t width = geometry->width, height = geometry->height;
        std::free(geometry);
        auto* image = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, 0, 0, width, height, ~0u),
            nullptr);
        if (image == nullptr)
            return 0;
        std::uint64_t hash = 14695981039346656037ull ^ (width * 65536ull + height);
        const uint8_t* data = xcb_get_image_data(image);
        for (int i = 0, n = xcb_get_image_data_length(image); i < n; ++i)
            hash = (hash ^ data[i]) * 1099511628211ull;
        std::free(image);
        return hash;
    }

private:
    xcb_window_t FindWindow(pid_t pid) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const char* name = "_NET_WM_PID";
        auto* atom = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (atom == nullptr)
            return XCB_NONE;
        const xcb_atom_t pidAtom = atom->atom;
        std::free(atom);
        xcb_window_t best = XCB_NONE;
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root), nullptr);
        if (tree == nullptr)
            return XCB_NONE;
        int bestArea = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0, n = xcb_query_tree_children_length(tree); i < n; ++i) {
            const int area = ViewableAreaOf(children[i], pidAtom, pid);
            if (area > bestArea) {
                bestArea = area;
                best = children[i];
            }
        }
        std::free(tree);
        return best;
    }

    // The window's area when it is viewable and belongs to `pid`, else 0.
    int ViewableAreaOf(xcb_window_t window, xcb_atom_t pidAtom, pid_t pid) {
        auto* property = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = property != nullptr && xcb_get_property_value_length(property) == 4 &&
                          *static_cast<uint32_t*>(xcb_get_property_value(property)) ==
                              static_cast<uint32_t>(pid);
        std::free(property);
        auto* attributes = xcb_get_window_attributes_reply(
            m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool viewable =
            attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        auto* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        const int area = geometry != nullptr ? geometry->width * geometry->height : 0;
        std::free(geometry);
        return ours && viewable ? area : 0;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window = XCB_NONE;
    xcb_damage_damage_t m_damage = XCB_NONE;
    uint8_t m_damageEvent = 0;
};

// Runs `change` and returns the time until the window first showed the picture it settles on;
// nothing when the window never showed it (it kept changing, or never changed).
std::optional<double> TimeToScreen(TWindowWatch& watch, const std::function<void()>& change) {
    struct TFrame {
        Clock::time_point At;
        std::uint64_t Hash;
    };
    std::vector<TFrame> frames;
    const auto start = Clock::now();
    change();
    const auto end = start + SettleTime;
    while (Clock::now() < end)
        if (watch.WaitForDrawing(end - Clock::now()))
            frames.push_back({Clock::now(), watch.PixelHash()});
    const std::uint64_t final = watch.PixelHash();
    for (const TFrame& frame : frames)
        if (frame.Hash == final)
            return Milliseconds(frame.At - start).count();
    return std::nullopt;
}

void PrintLatencies(const char* what, std::vector<double> ms, int missed) {
    if (ms.empty()) {
        std::printf("%s: no sample (%d not seen)\n", what, missed);
        return;
    }
    std::sort(ms.begin(), ms.end());
    auto rank = [&](double p) {
        const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(ms.size())));
        return ms[std::clamp<std::size_t>(i, 1, ms.size()) - 1];
    };
    std::printf("%s -> on the X server (%zu samples, %d not seen): min %.1f ms, median %.1f ms, "
                "p95 %.1f ms, max %.1f ms\n",
                what, ms.size(), missed, ms.front(), rank(0.5), rank(0.95), ms.back());
}

} // namespace

int main(int argc, char** argv) {
    const int joins = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    signal(SIGPIPE, SIG_IGN);

    vorn::test::TPrivateXServer xserver;
    if (xserver.Display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!PrepareDriverKey(dir.path()))
        return 1;
    const std::string userRegistry = dir.path().toStdString() + "/user.reg";
    if (!WriteFullScreenPlacement(userRegistry))
        return 1;
    setenv("KEST_USER_REGISTRY", userRegistry.c_str(), 1);
    vorn::test::ManagerFixture lin(SixteenChannelConfig());
    if (!lin.startManager()) {
        std::fprintf(stderr, "vorn-manager did not start:\n%s\n", lin.managerLog().c_str());
        return 1;
    }
    for (int i = 0; i < IdleClients; ++i) {
        TClientHandle client = 0;
        const std::string name = "Idle" + std::to_string(i);
        if (LIN_RegisterClient(name.c_str(), 0, &client) != LinErrOk ||
            LIN_ConnectClient(client, static_cast<THwHandle>(i % Channels + 1)) != LinErrOk) {
            std::fprintf(stderr, "registering the idle clients failed\n");
            return 1;
        }
    }

    const std::string monitorLog = dir.path().toStdString() + "/monitor.log";
    const pid_t monitor = StartMonitor(xserver.Display(), monitorLog);
    struct TStop {
        pid_t Pid;
        ~TStop() {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    } stopMonitor{monitor};
    TWindowWatch watch(xserver.Display());
    if (!vorn::test::ManagerFixture::waitUntil([&] { return watch.Attach(monitor); })) {
        std::fprintf(stderr, "the monitor's window did not show (X Damage missing?); its log: %s\n",
                     monitorLog.c_str());
        return 1;
    }
    watch.WaitUntilQuiet(SettleTime);

    int idleDrawings = 0;
    const double cpuBefore = cpuSeconds(monitor);
    const auto idleStart = Clock::now();
    const auto idleEnd = idleStart + std::chrono::seconds(idleSeconds);
    while (Clock::now() < idleEnd)
        idleDrawings += watch.WaitForDrawing(idleEnd - Clock::now()) ? 1 : 0;
    const double idleWall = std::chrono::duration<double>(Clock::now() - idleStart).count();
    const double idleCpu = cpuSeconds(monitor) - cpuBefore;
    std::printf("idle monitor, %d clients on %d channels, %.0f s: CPU %.3f s = %.3f %% of one "
                "core, %d drawings seen by the X server\n",
                IdleClients, Channels, idleWall, idleCpu, 100.0 * idleCpu / idleWall,
                idleDrawings);
    std::fflush(stdout);

    std::vector<double> joinTimes, leaveTimes;
    int joinsMissed = 0, leavesMissed = 0;
    for (int j = 0; j < joins; ++j) {
        TClientHandle client = 0;
        const std::optional<double> joined = TimeToScreen(watch, [&] {
            const std::string name = "Joiner" + std::to_string(j);
            if (LIN_RegisterClient(name.c_str(), 0, &client) == LinErrOk)
                LIN_ConnectClient(client, 1);
        });
        joined ? joinTimes.push_back(*joined) : void(++joinsMissed);
        const std::optional<double> left =
            TimeToScreen(watch, [&] { LIN_UnregisterClient(client); });
        left ? leaveTimes.push_back(*left) : void(++leavesMissed);
    }
    PrintLatencies("client joins (register + connect)", joinTimes, joinsMissed);
    PrintLatencies("client leaves (unregister)", leaveTimes, leavesMissed);
    return 0;
}
