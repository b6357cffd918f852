// The descriptors the library hands to applications that wait: a wake-up the
// manager writes and the connection's hang-up in one epoll set, so a waiter
// also wakes when the manager goes away. The wake-up comes from the manager,
// so it is checked before use and never read in a way that could wait.
#pragma once

namespace vorn {

// Whether a descriptor the manager passed as a wake-up is what one must be:
// the read end of a pipe. Made non-blocking when it is not (the library never
// relies on that flag alone: see drainWakeUp).
bool acceptWakeUp(int wakeUp);
// An epoll set readable when wakeUp is, or when connection's peer closed; -1 on failure.
int makeWaitSet(int wakeUp, int connection);
// Whether the manager closed the connection (a look, no wait).
bool hungUp(int connection);

enum class Drained { Empty, Ended };
// Empties a wake-up without ever waiting, whatever the flags of its open file
// (which the manager shares and may change): it then waits for the next write.
// Ended: the manager closed its end, no wake-up ever comes again.
Drained drainWakeUp(int wakeUp);

} // namespace vorn
