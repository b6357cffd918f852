// Test support: a private X server (Xvfb) for as long as the object lives, started with
// -displayfd so that tests running in parallel never fight over a display number.
//
//   vorn::test::TPrivateXServer server(144);   // Xft.dpi 144 in its resource database
//   if (server.Display().empty()) ...           // Xvfb missing or failed to start
//   xcb_connect(server.Display().c_str(), nullptr);
#pragma once

#include "EndWithTheTest.h"

#include <xcb/xcb.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::test {

class TPrivateXServer {
public:
    // xftDpi > 0 puts "Xft.dpi: xftDpi" into the server's resource database, where toolkits
    // read the user's pixel density from (what `xrdb -merge` would do).
    explicit TPrivateXServer(int xftDpi = 0) {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t test = getpid();
        const std::string fd = std::to_string(fds[1]);
        m_pid = fork();
        if (m_pid == 0) {
            EndWithTheTest(test);
            close(fds[0]);
            // Not the test's output: a server that outlived its test would keep the test
            // runner waiting for the end of that output.
            const int null = open("/dev/null", O_RDWR);
            for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                dup2(null, stream);
            // -noreset: the resources set below must survive the first client's departure.
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                  "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        m_display = ":" + number;
        if (xftDpi > 0 && !SetResources("Xft.dpi:\t" + std::to_string(xftDpi) + "\n"))
            m_display.clear();
    }
    // A server that does not end on SIGTERM within 5 s is killed: the test must end.
    ~TPrivateXServer() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (int tries = 0; tries < 500; ++tries) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0)
                return;
            usleep(10000);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    TPrivateXServer(const TPrivateXServer&) = delete;
    TPrivateXServer& operator=(const TPrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return m_display; }

private:
    bool SetResources(const std::string& resources) {
        xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char* name = "RESOURCE_MANAGER";
        auto* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const bool ok = atom != nullptr;
        if (ok) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_STRING, 8,
                                static_cast<uint32_t>(resources.size()), resources.data());
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        std::free(atom);
        xcb_disconnect(c);
        return ok;
    }

    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace vorn::test
