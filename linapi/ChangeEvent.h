// The descriptor LIN_GetChangeEvent hands out: readable when the manager's
// topology change counter moved (the manager writes a wake-up it passed to
// this process) or when the manager went away. Reading the counter empties it.
#pragma once

#include "linapi/ManagerLink.h"
#include "linapi/VornApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vorn {

class ChangeEvent {
public:
    explicit ChangeEvent(SocketManagerLink& link) : m_link(link) {}
    ~ChangeEvent() { close(); }
    ChangeEvent(const ChangeEvent&) = delete;
    ChangeEvent& operator=(const ChangeEvent&) = delete;

    // The wait descriptor of the current connection, asked for when there is
    // none yet (or the one there was belongs to a connection that ended).
    TLinError descriptor(int32_t* out);
    // Empties the wake-up; called before the counter is read, so a change after
    // the read wakes the waiter again. Costs nothing while no descriptor was asked for.
    void acknowledge();

private:
    void close();
    bool stale() const;

    SocketManagerLink& m_link;
    std::mutex m_mutex;
    std::atomic<bool> m_open{false};
    int m_wakeUp = -1;
    int m_connection = -1;
    int m_waitSet = -1;
    uint64_t m_generation = 0;
    bool m_ended = false; // the manager closed the wake-up's other end
};

// The change event every API function uses.
ChangeEvent& changeEvent();

} // namespace vorn
