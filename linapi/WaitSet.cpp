#include "linapi/WaitSet.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vorn {

bool acceptWakeUp(int wakeUp) {
    struct stat info {};
    if (wakeUp < 0 || ::fstat(wakeUp, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return false;
    }
    const int flags = ::fcntl(wakeUp, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
        return false;
    }
    return (flags & O_NONBLOCK) != 0 || ::fcntl(wakeUp, F_SETFL, flags | O_NONBLOCK) == 0;
}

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

Drained drainWakeUp(int wakeUp) {
    uint8_t bytes[64];
    iovec buffer{bytes, sizeof bytes};
    // A few hundred bytes at most wait in a live pipe; the bound keeps a writer
    // that never stops from holding the caller.
    for (int round = 0; round < 64; ++round) {
        // RWF_NOWAIT holds for this read alone: the manager, which shares the open
        // file, cannot make it wait by clearing O_NONBLOCK.
        ssize_t n = ::preadv2(wakeUp, &buffer, 1, -1, RWF_NOWAIT);
        if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL)) {
            // A kernel without it: read only what poll says is there.
            pollfd entry{wakeUp, POLLIN, 0};
            if (::poll(&entry, 1, 0) <= 0 || (entry.revents & (POLLIN | POLLHUP)) == 0) {
                return Drained::Empty;
            }
            n = ::read(wakeUp, bytes, sizeof bytes);
        }
        if (n == 0) {
            return Drained::Ended;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN ? Drained::Empty : Drained::Ended;
        }
        if (size_t(n) < sizeof bytes) {
            return Drained::Empty;
        }
    }
    return Drained::Empty;
}

} // namespace vorn
