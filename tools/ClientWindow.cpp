/*
 * Opens an X connection with XCB, creates and maps a small top-level window named after the
 * client, and draws that name in the server's "fixed" font. The connection, window, graphics
 * context and the two close-protocol atoms live in a private State that open fills and the
 * destructor releases. processEvents has to be called again and again by its owner: it drains the
 * queued events without blocking, redraws on Expose, and reports false after a WM_DELETE_WINDOW
 * message or once the connection broke.
 */
#include "tools/ClientWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vorn {
namespace {

// Window size in pixels; the title is drawn at a fixed spot inside it.
constexpr uint16_t kWidth = 280;
constexpr uint16_t kHeight = 60;

// Waits for the server's reply; a request that fails gives no reply, and the atom comes back as
// XCB_NONE. XCB allocates the reply with malloc, so it is released with free.
xcb_atom_t internAtom(xcb_connection_t* conn, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Format 8 with the byte count as length, replacing any earlier value; no terminating NUL is sent.
void setText(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::string& text) {
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<uint32_t>(text.size()), text.data());
}

} // namespace

struct ClientWindow::State {
    xcb_connection_t* conn = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE;
    xcb_atom_t wmProtocols = XCB_NONE;
    xcb_atom_t wmDeleteWindow = XCB_NONE;
    std::string title;
};

std::unique_ptr<ClientWindow> ClientWindow::open(const std::string& title, std::string* error) {
    auto state = std::make_unique<State>();
    int screenNumber = 0;
    state->conn = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // released with xcb_disconnect.
    if (xcb_connection_has_error(state->conn) != 0) {
        xcb_disconnect(state->conn);
        *error = "cannot open a window: no X server (is DISPLAY set?)";
        return nullptr;
    }
    // Walks the list of screens to the screen number xcb_connect took from DISPLAY.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(state->conn));
    for (int i = 0; it.rem != 0 && i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    const xcb_screen_t* screen = it.data;
    xcb_connection_t* conn = state->conn;
    state->title = title;
    state->window = xcb_generate_id(conn);
    // The values follow the order of the mask bits: background pixel first, then the event mask.
    // Exposure events drive the redraws.
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, state->window, screen->root, 0, 0, kWidth,
                      kHeight, 1, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    const xcb_atom_t utf8 = internAtom(conn, "UTF8_STRING");
    setText(conn, state->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    setText(conn, state->window, internAtom(conn, "_NET_WM_NAME"), utf8, title);
    // WM_CLASS holds instance and class as two NUL-terminated strings; sizeof counts the final NUL
    // as well.
    static const char wmClass[] = "vorn-client\0vorn-client";
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, state->window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, state->window, internAtom(conn, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Listing WM_DELETE_WINDOW in WM_PROTOCOLS makes a window manager send a client message on
    // close instead of cutting the connection.
    state->wmProtocols = internAtom(conn, "WM_PROTOCOLS");
    state->wmDeleteWindow = internAtom(conn, "WM_DELETE_WINDOW");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, state->window, state->wmProtocols,
                        XCB_ATOM_ATOM, 32, 1, &state->wmDeleteWindow);

    const xcb_font_t font = xcb_generate_id(conn);
    // The graphics context keeps its own reference to the font, so the font id can be closed right
    // after the context is made.
    xcb_open_font(conn, font, 5, "fixed");
    state->gc = xcb_generate_id(conn);
    const uint32_t gcValues[] = {screen->black_pixel, screen->white_pixel, font};
    xcb_create_gc(conn, state->gc, state->window,
                  XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues);
    xcb_close_font(conn, font);

    xcb_map_window(conn, state->window);
    // Without the flush the requests would wait in XCB's buffer, and the window would not appear
    // before some later flush.
    xcb_flush(conn);
    return std::unique_ptr<ClientWindow>(new ClientWindow(std::move(state)));
}

ClientWindow::ClientWindow(std::unique_ptr<State> state) : m_state(std::move(state)) {}

ClientWindow::~ClientWindow() {
    xcb_free_gc(m_state->conn, m_state->gc);
    xcb_destroy_window(m_state->conn, m_state->window);
    // The flush sends the free and destroy requests before the connection goes away.
    xcb_flush(m_state->conn);
    xcb_disconnect(m_state->conn);
}

uint64_t ClientWindow::id() const {
    return m_state->window;
}

void ClientWindow::draw() const {
    // Core text takes at most 255 bytes.
    const std::string text = m_state->title.substr(0, 255);
    // Image text paints its own background, so drawing again over the old text leaves no traces;
    // 34 is the baseline.
    xcb_image_text_8(m_state->conn, static_cast<uint8_t>(text.size()), m_state->window, m_state->gc,
                     12, 34, text.c_str());
    xcb_flush(m_state->conn);
}

bool ClientWindow::processEvents() {
    bool open = true;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_state->conn)) {
        // The high bit marks events that another client sent, as the window manager's close
        // message is; masking it lets those match as well.
        switch (event->response_type & 0x7F) {
        case XCB_EXPOSE:
            draw();
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == m_state->wmProtocols && message->format == 32 &&
                message->data.data32[0] == m_state->wmDeleteWindow) {
                open = false;
            }
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
    return open && xcb_connection_has_error(m_state->conn) == 0;
}

} // namespace vorn
