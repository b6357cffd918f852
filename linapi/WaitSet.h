// The descriptors the library hands to applications that wait: a wake-up the
// manager writes and the connection's hang-up in one epoll set, so a waiter
// also wakes when the manager goes away.
#pragma once

namespace vorn {

// An epoll set readable when wakeUp is, or when connection's peer closed; -1 on failure.
int makeWaitSet(int wakeUp, int connection);
// Whether the manager closed the connection (a look, no wait).
bool hungUp(int connection);
// Empties a non-blocking eventfd, so it waits for the next write.
void drainWakeUp(int wakeUp);

} // namespace vorn
