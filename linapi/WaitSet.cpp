#include "linapi/WaitSet.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace vorn {

int makeWaitSet(int wakeUp, int connection) {
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) {
        return -1;
    }
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeUp;
    epoll_event hangUp{};
    hangUp.events = EPOLLRDHUP; // never the answers' data: only the manager closing
    hangUp.data.fd = connection;
    if (::epoll_ctl(set, EPOLL_CTL_ADD, wakeUp, &wake) != 0 ||
        ::epoll_ctl(set, EPOLL_CTL_ADD, connection, &hangUp) != 0) {
        ::close(set);
        return -1;
    }
    return set;
}

bool hungUp(int connection) {
    pollfd entry{connection, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) != 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void drainWakeUp(int wakeUp) {
    uint64_t count = 0;
    ssize_t n;
    do {
        n = ::read(wakeUp, &count, sizeof count);
    } while (n < 0 && errno == EINTR);
}

} // namespace vorn
