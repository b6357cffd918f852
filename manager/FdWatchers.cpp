/*
 * Maps descriptors to handlers registered in an epoll set, either the event loop's or one this
 * object creates and closes itself, and routes each epoll event to its descriptor's handler.
 */
#include "manager/FdWatchers.h"

#include <sys/epoll.h>
#include <unistd.h>

namespace vorn {

FdWatchers::FdWatchers(int epollFd) : m_epollFd(epollFd) {
    if (m_epollFd == kPrivateSet) {
        m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        m_ownsEpoll = true;
    }
}

FdWatchers::~FdWatchers() {
    if (m_ownsEpoll && m_epollFd >= 0) {
        ::close(m_epollFd);
    }
}

bool FdWatchers::watch(int fd, uint32_t events, Handler handler) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    // The handler is stored only after epoll accepts the descriptor, so a failed add leaves no
    // entry.
    if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        return false;
    }
    m_handlers[fd] = std::move(handler);
    return true;
}

void FdWatchers::unwatch(int fd) {
    // Only descriptors this object registered are removed from epoll.
    if (m_handlers.erase(fd)) {
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    }
}

bool FdWatchers::dispatch(int fd, uint32_t events) {
    const auto it = m_handlers.find(fd);
    if (it == m_handlers.end()) {
        return false;
    }
    // The handler may unwatch its own descriptor: call a copy.
    const Handler handler = it->second;
    handler(events);
    return true;
}

void FdWatchers::waitAndDispatch(int timeoutMs) {
    // At most 16 events are taken per wait; the rest stay ready for the next call.
    epoll_event events[16];
    const int count = epoll_wait(m_epollFd, events, 16, timeoutMs);
    for (int i = 0; i < count; ++i) {
        dispatch(events[i].data.fd, events[i].events);
    }
}

} // namespace vorn
