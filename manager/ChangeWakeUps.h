// Wake-ups for watchers of the topology change counter: one eventfd per
// connection that asked for it, written whenever the counter readers can see
// (the snapshot's, or the one the socket answers) has moved. A watcher then
// waits on it instead of looking at the counter periodically.
#pragma once

#include "manager/LinRegistry.h"

#include <cstdint>
#include <map>
#include <optional>

namespace vorn {

class ChangeWakeUps {
public:
    ChangeWakeUps() = default;
    ~ChangeWakeUps();
    ChangeWakeUps(const ChangeWakeUps&) = delete;
    ChangeWakeUps& operator=(const ChangeWakeUps&) = delete;

    // The connection's wake-up, made on its first request; -1 when none can be made.
    int descriptorFor(ConnectionId connection);
    // The connection closed: its wake-up is closed with it.
    void forget(ConnectionId connection);
    // The counter as readers now see it: wakes every watcher when it moved.
    void published(uint32_t counter);

private:
    std::map<ConnectionId, int> m_wakeUps;
    std::optional<uint32_t> m_counter;
};

} // namespace vorn
