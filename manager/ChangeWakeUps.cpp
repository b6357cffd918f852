/*
 * Keeps one wake-up pipe per watching connection and writes all of them when the published counter
 * differs from the last one seen; the first call always wakes them.
 */
#include "manager/ChangeWakeUps.h"

namespace vorn {

int ChangeWakeUps::renew(ConnectionId connection) {
    WakeUpPipe fresh;
    const int readEnd = fresh.renew(true);
    if (readEnd >= 0) {
        m_wakeUps[connection] = std::move(fresh);
    }
    return readEnd;
}

void ChangeWakeUps::forget(ConnectionId connection) {
    m_wakeUps.erase(connection);
}

void ChangeWakeUps::published(uint32_t counter) {
    if (m_counter == counter) {
        return;
    }
    m_counter = counter;
    for (const auto& [connection, wakeUp] : m_wakeUps) {
        wakeUp.wake();
    }
}

} // namespace vorn
