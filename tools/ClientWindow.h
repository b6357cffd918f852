// The small window of vorn-client --window: a real top-level X11 window showing the client's
// name, whose id the client registers as its window handle. It takes part in the window
// manager's close protocol (WM_DELETE_WINDOW), so that a close request, from a window manager
// or from the status monitor's Kill, ends the client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vorn {

class ClientWindow {
public:
    // Opens and maps the window on $DISPLAY; nothing (and *error filled) without an X server.
    static std::unique_ptr<ClientWindow> open(const std::string& title, std::string* error);
    ~ClientWindow();
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    uint64_t id() const;
    // Handles the events that arrived, without waiting. False once a close request came or
    // the connection to the X server broke.
    bool processEvents();

private:
    struct State;
    explicit ClientWindow(std::unique_ptr<State> state);
    void draw() const;

    std::unique_ptr<State> m_state;
};

} // namespace vorn
