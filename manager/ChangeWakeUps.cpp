#include "manager/ChangeWakeUps.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace vorn {

ChangeWakeUps::~ChangeWakeUps() {
    for (const auto& [connection, fd] : m_wakeUps) {
        ::close(fd);
    }
}

int ChangeWakeUps::descriptorFor(ConnectionId connection) {
    if (const auto it = m_wakeUps.find(connection); it != m_wakeUps.end()) {
        return it->second;
    }
    // Non-blocking on both sides: the manager's write never waits, and the
    // library empties it without waiting. Readable from the start: a change made
    // after the watcher last read the counter but before it had the event counts.
    const int fd = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0) {
        m_wakeUps.emplace(connection, fd);
    }
    return fd;
}

void ChangeWakeUps::forget(ConnectionId connection) {
    if (const auto it = m_wakeUps.find(connection); it != m_wakeUps.end()) {
        ::close(it->second);
        m_wakeUps.erase(it);
    }
}

void ChangeWakeUps::published(uint32_t counter) {
    if (m_counter == counter) {
        return;
    }
    m_counter = counter;
    const uint64_t one = 1;
    for (const auto& [connection, fd] : m_wakeUps) {
        // Only fails when the count is near 2^64 unread: readable all the same.
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
}

} // namespace vorn
