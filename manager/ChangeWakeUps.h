// Wake-ups for watchers of the topology change counter: one pipe per
// connection that asked for it (manager/WakeUpPipe.h: the watcher gets the read
// end), written whenever the counter readers can see (the snapshot's, or the
// one the socket answers) has moved. A watcher then waits on it instead of
// looking at the counter periodically.
#pragma once

#include "manager/LinRegistry.h"
#include "manager/WakeUpPipe.h"

#include <cstdint>
#include <map>
#include <optional>

namespace vorn {

class ChangeWakeUps {
public:
    // Whether the connection holds a wake-up (one descriptor of the manager's).
    bool has(ConnectionId connection) const { return m_wakeUps.contains(connection); }
    // A fresh wake-up for the connection, in place of the one it had: the read
    // end, the caller's to pass and close; -1 when no pipe can be had now.
    // Readable from the start: a change made after the watcher last read the
    // counter but before it had the wake-up counts.
    int renew(ConnectionId connection);
    // The connection closed: its wake-up is closed with it.
    void forget(ConnectionId connection);
    // The counter as readers now see it: wakes every watcher when it moved.
    void published(uint32_t counter);

private:
    std::map<ConnectionId, WakeUpPipe> m_wakeUps;
    std::optional<uint32_t> m_counter;
};

} // namespace vorn
