/*
 * Drives ForeignWindow against a private X server. Each fixture test connects its own xcb client,
 * creates top-level windows with chosen properties, and hands ForeignWindow only the display name
 * and a window id. The helpers send requests and then force a round trip so the server has applied
 * them before ForeignWindow looks. Close requests show up as client message events on the test's
 * connection, raising shows up as the stacking order of the root's children, and window manager
 * detection depends on root window properties. A last test runs on the offscreen platform without
 * X.
 */
#include "PrivateXServer.h"
#include "platform/ForeignWindow.h"

#include <QGuiApplication>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vorn::test::TPrivateXServer;

// Interns the atom by name, creating it if needed because only_if_exists is 0; gives XCB_NONE when
// no reply comes, and frees the malloc'd reply either way.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

class ForeignWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty display string means the private server did not start, and every later call
        // would fail, so the fixture stops here.
        ASSERT_FALSE(m_server.Display().empty()) << "Xvfb did not start: install xvfb";
        m_conn = xcb_connect(m_server.Display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(m_conn), 0);
        // All test windows are created as children of the first screen's root.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    }
    void TearDown() override {
        if (m_conn != nullptr)
            xcb_disconnect(m_conn);
    }

    xcb_window_t CreateWindow(bool map) {
        const xcb_window_t w = xcb_generate_id(m_conn);
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // A 100x100 window at 10,10 with no border; X stacks a new window above its existing
        // siblings, which the raising tests rely on.
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, w, m_root, 10, 10, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        if (map)
            xcb_map_window(m_conn, w);
        // Flush only sends the requests; callers that need them applied use Sync.
        xcb_flush(m_conn);
        return w;
    }

    void SetAtoms(xcb_window_t w, const char* property, const char* type,
                  const std::vector<uint32_t>& values) {
        // Format 32 with REPLACE: the property becomes exactly these values, each a 32-bit atom,
        // window id or number.
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w, Atom(m_conn, property),
                            Atom(m_conn, type), 32, static_cast<uint32_t>(values.size()),
                            values.data());
        // The property has to be on the server before ForeignWindow inspects the window.
        Sync();
    }
    void Sync() {
        // GetInputFocus is a cheap request with a reply; waiting for that reply means the server
        // has processed every earlier request on this connection.
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

    // Waits (bounded) for a client message on the test's connection.
    bool WaitForClientMessage(xcb_window_t w, uint32_t firstItem) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Drains every queued event before sleeping again; events that do not match are freed
            // and dropped.
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
                const bool match =
                    (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                    reinterpret_cast<xcb_client_message_event_t*>(event)->window == w &&
                    reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0] ==
                        firstItem;
                std::free(event);
                if (match)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool IsMapped(xcb_window_t w) {
        auto* attrs =
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr);
        // A failed attribute request, for example for an unknown window, counts as unmapped;
        // viewable and unviewable both count as mapped.
        const bool mapped = attrs != nullptr && attrs->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attrs);
        return mapped;
    }

    // QueryTree lists the root's children from bottom to top, so the last entry is the topmost
    // window; returns XCB_NONE when there are none.
    xcb_window_t TopmostChild() {
        auto* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_root), nullptr);
        xcb_window_t top = XCB_NONE;
        if (tree != nullptr && xcb_query_tree_children_length(tree) > 0)
            top = xcb_query_tree_children(tree)[xcb_query_tree_children_length(tree) - 1];
        std::free(tree);
        return top;
    }

    // The server is started when the fixture is constructed; TearDown disconnects before the
    // fixture, and the server with it, is destroyed.
    TPrivateXServer m_server;
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

TEST_F(ForeignWindowTest, CloseRequestReachesAWindowThatAsksForIt) {
    const xcb_window_t w = CreateWindow(true);
    // A WM_PROTOCOLS list containing WM_DELETE_WINDOW is what marks a window as accepting a close
    // request.
    SetAtoms(w, "WM_PROTOCOLS", "ATOM", {Atom(m_conn, "WM_DELETE_WINDOW")});
    EXPECT_TRUE(ForeignWindow::PostCloseRequestOn(m_server.Display(), w));
    // The first data item of the delivered message must be the WM_DELETE_WINDOW atom.
    EXPECT_TRUE(WaitForClientMessage(w, Atom(m_conn, "WM_DELETE_WINDOW")));
}

TEST_F(ForeignWindowTest, CloseRequestRefusedWhereItCannotBeDelivered) {
    const xcb_window_t withoutProtocol = CreateWindow(true);
    const xcb_window_t otherProtocolOnly = CreateWindow(true);
    SetAtoms(otherProtocolOnly, "WM_PROTOCOLS", "ATOM", {Atom(m_conn, "WM_TAKE_FOCUS")});
    struct Case {
        const char* what;
        ForeignWindow::TWindowId window;
    } cases[] = {
        {"no WM_PROTOCOLS", withoutProtocol},
        {"no WM_DELETE_WINDOW among the protocols", otherProtocolOnly},
        {"window id 0", 0},
        {"window that does not exist", 0x1FFFFF0},
        {"id wider than an X resource id", 0x100000000ull + withoutProtocol},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ForeignWindow::PostCloseRequestOn(m_server.Display(), c.window)) << c.what;
    EXPECT_TRUE(IsMapped(withoutProtocol)) << "a refused request must leave the window alone";
}

TEST_F(ForeignWindowTest, BringToFrontMapsAnIconicWindowAndRaisesIt) {
    const xcb_window_t iconic = CreateWindow(false);
    // WM_STATE 3 is the iconic state of the ICCCM, with no icon window; the window stays unmapped
    // as an iconified one would.
    SetAtoms(iconic, "WM_STATE", "WM_STATE", {3, XCB_NONE});
    const xcb_window_t cover = CreateWindow(true);
    // Creation order puts cover above iconic, so the later check proves that a raise took place.
    ASSERT_EQ(TopmostChild(), cover);

    EXPECT_TRUE(ForeignWindow::BringToFrontOn(m_server.Display(), iconic));
    // Round trip on the test's connection before reading map state and stacking back.
    Sync();
    EXPECT_TRUE(IsMapped(iconic));
    EXPECT_EQ(TopmostChild(), iconic);
}

TEST_F(ForeignWindowTest, BringToFrontRaisesANormalWindowAndFailsOnAMissingOne) {
    const xcb_window_t below = CreateWindow(true);
    const xcb_window_t cover = CreateWindow(true);
    ASSERT_EQ(TopmostChild(), cover);
    EXPECT_TRUE(ForeignWindow::BringToFrontOn(m_server.Display(), below));
    Sync();
    EXPECT_EQ(TopmostChild(), below);

    // Id 0 and an id with no window behind it must both fail.
    EXPECT_FALSE(ForeignWindow::BringToFrontOn(m_server.Display(), 0));
    EXPECT_FALSE(ForeignWindow::BringToFrontOn(m_server.Display(), 0x1FFFFF0));
}

// A window manager that maximizes announces itself on the root window; a bare server, one that
// died and left its announcement behind, and one without the maximized states do not count.
TEST_F(ForeignWindowTest, WindowManagerMaximizesOnlyWhenALiveOneAnnouncesIt) {
    const std::string display = m_server.Display();
    EXPECT_FALSE(ForeignWindow::WindowManagerMaximizesOn(display)) << "bare server";

    // The check window needs no mapping; the convention only needs the root and the check window
    // to name the same window.
    const xcb_window_t check = CreateWindow(false);
    SetAtoms(m_root, "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
    // The check window naming itself confirms the root's announcement.
    SetAtoms(check, "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
    SetAtoms(m_root, "_NET_SUPPORTED", "ATOM", {Atom(m_conn, "_NET_WM_STATE")});
    // _NET_SUPPORTED lists _NET_WM_STATE but neither maximized state, so the answer is still
    // false.
    EXPECT_FALSE(ForeignWindow::WindowManagerMaximizesOn(display)) << "no maximized states";

    SetAtoms(m_root, "_NET_SUPPORTED", "ATOM",
             {Atom(m_conn, "_NET_WM_STATE"), Atom(m_conn, "_NET_WM_STATE_MAXIMIZED_VERT"),
              Atom(m_conn, "_NET_WM_STATE_MAXIMIZED_HORZ")});
    EXPECT_TRUE(ForeignWindow::WindowManagerMaximizesOn(display));

    // Destroying the check window leaves the root properties in place, as a manager that died
    // would; the dangling window id must make the check fail.
    xcb_destroy_window(m_conn, check);
    Sync();
    EXPECT_FALSE(ForeignWindow::WindowManagerMaximizesOn(display)) << "manager gone";
}

TEST(ForeignWindowPlatformTest, OtherPlatformsReportFailureAndDoNothing) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // Forces Qt's offscreen platform, so the functions that take no display see a platform other
    // than X, report failure and are not available.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    EXPECT_FALSE(ForeignWindow::PostCloseRequest(0x400001));
    EXPECT_FALSE(ForeignWindow::BringToFront(0x400001));
    EXPECT_FALSE(ForeignWindow::Available());
}

} // namespace
