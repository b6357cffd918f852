// Test support: a process a test starts (manager, X server, node, monitor) ends when the test
// process ends, even when the test hangs and is killed by its timeout: otherwise the orphan keeps
// sockets, displays and CPU for every later run on the machine.
#pragma once

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace vorn::test {

// Call in the child between fork and exec (async-signal-safe). `parent` is the test's pid taken
// before the fork: if it already ended, the child ends at once.
inline void EndWithTheTest(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
}

// A child that keeps one core busy until it is killed or the test ends: load for the benches
// that measure what a busy machine does to the bus.
inline pid_t StartCpuHog() {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        EndWithTheTest(parent);
        volatile unsigned long spin = 0;
        while (true)
            spin = spin + 1;
    }
    return pid;
}

} // namespace vorn::test
