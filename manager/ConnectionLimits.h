// How many of the manager's descriptors one peer may make it hold, so that no
// single user or process can use them up and keep everyone else out: a share
// per user, one per process, and one for all together that stays a reserve
// below the manager's descriptor limit, so a refused peer can still be told
// why. A connection costs one; what it asks the manager to keep for it (a
// change wake-up, a shared receive queue) costs what it holds, charged to the
// same user and process.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <sys/types.h>

namespace vorn {

class ConnectionLimits {
public:
    static constexpr size_t kDefaultPerUser = 512;
    static constexpr size_t kDefaultPerProcess = 64;
    // Descriptors kept free for the manager itself: its event sources, the
    // snapshot, hardware, and the connection it accepts only to refuse it.
    static constexpr size_t kReservedDescriptors = 64;

    ConnectionLimits(size_t perUser, size_t perProcess, size_t total)
        : m_perUser(perUser), m_perProcess(perProcess), m_total(total) {}

    // Counts a new connection, or says why it is refused (nothing counted then).
    std::string admit(uid_t uid, pid_t pid) { return charge(uid, pid, 1); }
    // Counts `count` more descriptors held for the peer, or says why not.
    std::string charge(uid_t uid, pid_t pid, size_t count);
    void release(uid_t uid, pid_t pid, size_t count = 1);

    size_t total() const { return m_total; }

private:
    size_t m_perUser;
    size_t m_perProcess;
    size_t m_total;
    size_t m_open = 0;
    std::map<uid_t, size_t> m_byUser;
    std::map<pid_t, size_t> m_byProcess;
};

// Raises this process's soft descriptor limit to the hard one; returns the
// limit now in force.
size_t raiseDescriptorLimit();

} // namespace vorn
