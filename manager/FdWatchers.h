// File descriptors that backends want watched in the manager's event loop,
// each with its handler. The loop owns the epoll set; a test can run one of
// its own with waitAndDispatch().
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace vorn {

class FdWatchers {
public:
    using Handler = std::function<void(uint32_t events)>;

    static constexpr int kPrivateSet = -1; // creates an epoll set of its own (tests)
    static constexpr int kBindLater = -2;  // the loop's set comes with setEpollFd()

    explicit FdWatchers(int epollFd = kPrivateSet);
    ~FdWatchers();
    FdWatchers(const FdWatchers&) = delete;
    FdWatchers& operator=(const FdWatchers&) = delete;

    bool watch(int fd, uint32_t events, Handler handler);
    void unwatch(int fd);
    // True when fd is one of ours (and its handler ran).
    bool dispatch(int fd, uint32_t events);
    // For a private set: waits up to timeoutMs and runs the handlers.
    void waitAndDispatch(int timeoutMs);
    void setEpollFd(int epollFd) { m_epollFd = epollFd; }

private:
    int m_epollFd;
    bool m_ownsEpoll = false;
    std::map<int, Handler> m_handlers;
};

} // namespace vorn
