#include "platform/ForeignWindow.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ForeignWindow {
namespace {

struct TFreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using TXcbReply = std::unique_ptr<T, TFreeDeleter>;

// One short-lived connection per action: the actions are rare user commands, and a private
// connection keeps them independent of whatever Qt does with its own.
class TXConnection {
public:
    explicit TXConnection(const std::string& displayName)
        : m_conn(xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &m_screenNum)) {
        if (xcb_connection_has_error(m_conn) != 0)
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; it.rem != 0 && i < m_screenNum; ++i)
            xcb_screen_next(&it);
        if (it.rem != 0)
            m_root = it.data->root;
    }
    ~TXConnection() { xcb_disconnect(m_conn); }
    TXConnection(const TXConnection&) = delete;
    TXConnection& operator=(const TXConnection&) = delete;

    bool Ok() const { return xcb_connection_has_error(m_conn) == 0 && m_root != XCB_NONE; }
    xcb_connection_t* Conn() const { return m_conn; }
    xcb_window_t Root() const { return m_root; }

    xcb_atom_t Atom(const char* name) const {
        xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
            m_conn, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
        TXcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_conn, cookie, nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    // The 32-bit items of a window property; empty when absent. Sets *exists to false when
    // the window itself does not exist.
    std::vector<uint32_t> Property32(xcb_window_t window, xcb_atom_t property, bool* exists) const {
        xcb_get_property_cookie_t cookie =
            xcb_get_property(m_conn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        xcb_generic_error_t* error = nullptr;
        TXcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_conn, cookie, &error));
        if (error != nullptr) {
            if (exists != nullptr)
                *exists = false;
            std::free(error);
            return {};
        }
        if (exists != nullptr)
            *exists = reply != nullptr;
        if (!reply || reply->format != 32)
            return {};
        const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::vector<uint32_t>(items, items + count);
    }

    void SendClientMessage(xcb_window_t destination, xcb_window_t window, xcb_atom_t type,
                           const std::vector<uint32_t>& data, uint32_t eventMask) const {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 5), event.data.data32);
        xcb_send_event(m_conn, 0, destination, eventMask, reinterpret_cast<const char*>(&event));
    }

    // Waits until the server has handled every request sent so far, so that nothing is lost
    // when the connection closes right after.
    bool Sync() const {
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        return xcb_connection_has_error(m_conn) == 0;
    }

private:
    int m_screenNum = 0;
    xcb_connection_t* m_conn;
    xcb_window_t m_root = XCB_NONE;
};

bool IsValidWindowId(TWindowId window) {
    // X11 resource ids are 29-bit values; anything else is not a window.
    return window != 0 && window <= 0x1FFFFFFFu;
}

bool RunningOnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool Contains(const std::vector<uint32_t>& items, uint32_t value) {
    return std::find(items.begin(), items.end(), value) != items.end();
}

constexpr uint32_t kWmStateIconic = 3;
constexpr uint32_t kNetWmStateRemove = 0;
constexpr uint32_t kSourcePager = 2; // activation asked for by a task list, not the window

} // namespace

bool PostCloseRequestOn(const std::string& displayName, TWindowId window) {
    if (!IsValidWindowId(window))
        return false;
    TXConnection x(displayName);
    if (!x.Ok())
        return false;
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_atom_t protocols = x.Atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = x.Atom("WM_DELETE_WINDOW");
    bool exists = true;
    const std::vector<uint32_t> supported = x.Property32(id, protocols, &exists);
    if (!exists || protocols == XCB_NONE || !Contains(supported, deleteWindow))
        return false;
    x.SendClientMessage(id, id, protocols, {deleteWindow, XCB_CURRENT_TIME},
                        XCB_EVENT_MASK_NO_EVENT);
    return x.Sync();
}

bool BringToFrontOn(const std::string& displayName, TWindowId window) {
    if (!IsValidWindowId(window))
        return false;
    TXConnection x(displayName);
    if (!x.Ok())
        return false;
    const auto id = static_cast<xcb_window_t>(window);
    bool exists = true;
    const std::vector<uint32_t> wmState = x.Property32(id, x.Atom("WM_STATE"), &exists);
    if (!exists)
        return false;
    const xcb_atom_t netWmState = x.Atom("_NET_WM_STATE");
    const xcb_atom_t hidden = x.Atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t maxVert = x.Atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t maxHorz = x.Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    const std::vector<uint32_t> netState = x.Property32(id, netWmState, nullptr);

    const uint32_t redirect =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const bool minimized =
        (!wmState.empty() && wmState[0] == kWmStateIconic) || Contains(netState, hidden);
    if (minimized)
        xcb_map_window(x.Conn(), id); // de-iconify: the ICCCM way to leave the iconic state
    if (Contains(netState, maxVert) || Contains(netState, maxHorz))
        x.SendClientMessage(x.Root(), id, netWmState, {kNetWmStateRemove, maxVert, maxHorz, 1},
                            redirect);
    x.SendClientMessage(x.Root(), id, x.Atom("_NET_ACTIVE_WINDOW"),
                        {kSourcePager, XCB_CURRENT_TIME, XCB_NONE}, redirect);
    // Without a window manager nobody answers the activation request; raising directly makes
    // the window come to the top there too, and a window manager turns it into a request.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x.Conn(), id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    return x.Sync();
}

bool WindowManagerMaximizesOn(const std::string& displayName) {
    TXConnection x(displayName);
    if (!x.Ok())
        return false;
    const xcb_atom_t check = x.Atom("_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> wm = x.Property32(x.Root(), check, nullptr);
    // A manager that died leaves its property behind; its window no longer names itself.
    if (wm.empty() || x.Property32(wm[0], check, nullptr) != std::vector<uint32_t>{wm[0]})
        return false;
    const std::vector<uint32_t> supported =
        x.Property32(x.Root(), x.Atom("_NET_SUPPORTED"), nullptr);
    return Contains(supported, x.Atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           Contains(supported, x.Atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

bool Available() {
    return RunningOnX11();
}

bool WindowManagerMaximizes() {
    return RunningOnX11() && WindowManagerMaximizesOn(std::string());
}

bool PostCloseRequest(TWindowId window) {
    return RunningOnX11() && PostCloseRequestOn(std::string(), window);
}

bool BringToFront(TWindowId window) {
    return RunningOnX11() && BringToFrontOn(std::string(), window);
}

} // namespace ForeignWindow
