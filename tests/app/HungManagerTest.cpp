// The monitor program on a real X server keeps answering while the LIN manager hangs: the
// test plays the window manager and pings the window (_NET_WM_PING) while the manager is
// stopped with SIGSTOP. A window whose UI thread waits on the manager cannot answer.
#include "ManagerFixture.h"
#include "PrivateXServer.h"
#include "EndWithTheTest.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vorn::test::ManagerFixture;

// The slowest ping must stay under this, and the waits before and during the hang are counted in
// multiples of it.
constexpr auto kPollPeriod = 1000ms;

// The window manager's side of the ping protocol.
class PingingWindowManager {
public:
    // If the connection fails, this returns at once and leaves the atoms at 0. Callers check
    // connected() before using the object.
    explicit PingingWindowManager(const std::string& display) {
        m_conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn)) {
            return;
        }
        // The root window of the first screen the server lists.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        // Answers to a ping come back to the root window, for whoever selected its structure
        // events (or redirects its substructure: a real window manager).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Without this selection, the answer the client sends to the root would never reach this
        // connection.
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        m_pid = atom("_NET_WM_PID");
        xcb_flush(m_conn);
    }
    ~PingingWindowManager() { xcb_disconnect(m_conn); }
    bool connected() const { return xcb_connection_has_error(m_conn) == 0; }

    // The top-level window of the process that answers pings, if it has one yet.
    std::optional<xcb_window_t> windowOf(pid_t pid) {
        std::optional<xcb_window_t> found;
        // Only the direct children of the root are searched. No real window manager reparents the
        // windows here, so the monitor's top-level window is one of those children.
        auto* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_root), nullptr);
        if (!tree) {
            return found;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // The loop stops at the first window that has the process's _NET_WM_PID and lists
        // _NET_WM_PING in WM_PROTOCOLS.
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            // If a property is missing or is not 32-bit, this gives an empty vector, so that
            // window is skipped.
            const auto owner = cardinals(children[i], m_pid);
            const auto protocols = cardinals(children[i], m_protocols);
            const bool pings = std::find(protocols.begin(), protocols.end(), m_ping) != protocols.end();
            if (!owner.empty() && owner[0] == uint32_t(pid) && pings) {
                found = children[i];
            }
        }
        std::free(tree);
        return found;
    }

    // Sends a ping and waits for its answer; how long it took, or nothing within timeout.
    std::optional<Clock::duration> ping(xcb_window_t window, Clock::duration timeout) {
        // A _NET_WM_PING message: data32[0] is the ping atom, [1] is this ping's serial, used
        // where a timestamp would go, and [2] is the window. The client sends it back to the root
        // unchanged in those fields.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        // A new serial for each ping, so a late answer to an earlier ping that timed out is not
        // counted for this one.
        event.data.data32[1] = ++m_serial;
        event.data.data32[2] = window;
        const auto start = Clock::now();
        // Sent with no propagation and no event mask, so it goes to the client that created the
        // window.
        xcb_send_event(m_conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&event));
        xcb_flush(m_conn);
        while (Clock::now() - start < timeout) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                // The 0x7f mask clears the high bit that marks events delivered by SendEvent,
                // which the client's answer always has.
                const bool answer = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                                    isPingAnswer(*reinterpret_cast<xcb_client_message_event_t*>(e));
                std::free(e);
                if (answer) {
                    return Clock::now() - start;
                }
            }
            // Waits at most 20 ms for more data before checking the time again. A missed answer
            // can therefore overrun the timeout by about that much.
            pollfd fd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            ::poll(&fd, 1, 20);
        }
        return std::nullopt;
    }

private:
    // only_if_exists is 0, so the atom is created if it does not exist yet. If there is no reply,
    // the result is XCB_NONE.
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }

    // Reads up to 32 units of 32 bits. The value length is in bytes, so it is divided by 4 to
    // count the values.
    std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property) {
        std::vector<uint32_t> values;
        auto* reply = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 32),
            nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    // Matches only the serial of the ping that is currently outstanding.
    bool isPingAnswer(const xcb_client_message_event_t& e) const {
        return e.type == m_protocols && e.data.data32[0] == m_ping &&
               e.data.data32[1] == m_serial;
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0, m_ping = 0, m_pid = 0;
    uint32_t m_serial = 0;
};

// The monitor program, started as a user would on the given display.
class MonitorProcess {
public:
    // The registry file holds the driver's key, so the monitor shows the diagram and not the
    // missing-driver message. The user file is given by path only.
    MonitorProcess(const std::string& display, const std::string& directory) {
        const std::string machine = directory + "/machine.reg";
        std::ofstream(machine) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\"
                                  "vorn_usb]\r\n";
        const std::string user = directory + "/user.reg";
        const std::string log = directory + "/monitor.log";
        const pid_t test = ::getpid();
        m_pid = ::fork();
        // This is the child process. It sets up the environment, sends stderr to monitor.log so a
        // failure can be read afterwards, and replaces itself with the monitor program.
        if (m_pid == 0) {
            vorn::test::EndWithTheTest(test);
            ::setenv("DISPLAY", display.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("KEST_MACHINE_REGISTRY", machine.c_str(), 1);
            ::setenv("KEST_USER_REGISTRY", user.c_str(), 1);
            std::freopen(log.c_str(), "w", stderr);
            ::execl(VORN_STATUS_DISPLAY_PROGRAM, VORN_STATUS_DISPLAY_PROGRAM,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // The monitor is killed and then reaped, so no zombie is left. A failed fork leaves m_pid at
    // -1, and then nothing is signalled.
    ~MonitorProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

TEST(MonitorWithHungManager, AnswersTheWindowManagersPingWithinAPollPeriod) {
    vorn::test::TPrivateXServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    // A client named Watched keeps the manager busy, so the diagram has something to poll.
    lin.startClient({"--name", "Watched", "--connect", "1", "--master", "--send-rate", "20"});

    MonitorProcess monitor(x.Display(), lin.directory());
    PingingWindowManager wm(x.Display());
    ASSERT_TRUE(wm.connected());
    std::optional<xcb_window_t> window;
    // The window appears only after the monitor has started and set _NET_WM_PID and WM_PROTOCOLS,
    // so the test keeps searching until it finds it.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        window = wm.windowOf(monitor.pid());
        return window.has_value();
    }))
        << "the monitor's window did not appear";
    // The first ping has a generous timeout because it comes before the hang. It proves the ping
    // path works before any failure can be blamed on the manager.
    ASSERT_TRUE(wm.ping(*window, 20s)) << "no answer even with the manager running";
    std::this_thread::sleep_for(2 * kPollPeriod); // a few polls with the diagram shown

    lin.pauseManager();
    // Long enough for several polls to find the manager unresponsive.
    const auto end = Clock::now() + 4 * kPollPeriod;
    Clock::duration slowest{};
    while (Clock::now() < end) {
        const auto answered = wm.ping(*window, 10s);
        // A ping that times out after 10 s ends the test, because the window has stopped
        // answering.
        ASSERT_TRUE(answered) << "the window stopped answering while the manager hangs";
        slowest = std::max(slowest, *answered);
        std::this_thread::sleep_for(50ms);
    }
    // Every answer during the hang must come back within one poll period, which is 1 s.
    EXPECT_LT(slowest, kPollPeriod);

    lin.resumeManager();
    // After the manager resumes, the window must still answer.
    EXPECT_TRUE(wm.ping(*window, 20s));
}

} // namespace
