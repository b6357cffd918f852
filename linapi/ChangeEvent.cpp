#include "linapi/ChangeEvent.h"

#include "linapi/WaitSet.h"

#include <unistd.h>

namespace vorn {

void ChangeEvent::close() {
    m_open.store(false, std::memory_order_release);
    for (int* fd : {&m_waitSet, &m_wakeUp, &m_connection}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

// A descriptor of a connection the library has closed, or whose manager hung
// up, never wakes again for a change: it is replaced.
bool ChangeEvent::stale() const {
    if (m_ended || m_generation != m_link.connectionGeneration()) {
        return true;
    }
    return hungUp(m_connection);
}

TLinError ChangeEvent::descriptor(int32_t* out) {
    std::lock_guard lock(m_mutex);
    if (m_waitSet >= 0 && stale()) {
        close();
    }
    if (m_waitSet < 0) {
        SocketManagerLink::ChangeEventDescriptors descriptors;
        const TLinError result = m_link.openChangeEvent(&descriptors);
        if (result != LinErrOk) {
            return result;
        }
        m_wakeUp = descriptors.wakeUp;
        m_connection = descriptors.connection;
        m_generation = descriptors.generation;
        m_ended = false;
        if (!acceptWakeUp(m_wakeUp)) {
            close();
            return LinErrProtocol; // not a wake-up: a manager that does not speak our protocol
        }
        m_waitSet = makeWaitSet(m_wakeUp, m_connection);
        if (m_waitSet < 0) {
            close();
            return LinErrIllegalParameter;
        }
        m_open.store(true, std::memory_order_release);
    }
    *out = m_waitSet;
    return LinErrOk;
}

void ChangeEvent::acknowledge() {
    if (!m_open.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_wakeUp >= 0 && drainWakeUp(m_wakeUp) == Drained::Ended) {
        // Readable for good from now on: the next LIN_GetChangeEvent replaces it.
        m_ended = true;
    }
}

ChangeEvent& changeEvent() {
    static ChangeEvent event(managerLink());
    return event;
}

} // namespace vorn
