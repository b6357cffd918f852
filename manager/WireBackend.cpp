/*
 * Shared wire steps: queueFrame hands a frame to the scheduler and kicks the backend at the
 * current monotonic time, advance drains the frames finished since its last call, and busState
 * folds mode, bit rate, either kind of short, sleep and last activity into one state.
 */
#include "manager/WireBackend.h"

#include "manager/MonotonicClock.h"

#include <algorithm>

namespace vorn {

bool WireBackend::queueFrame(const BusFrame& frame) {
    if (!m_scheduler.queue(frame)) {
        return false;
    }
    kick(monotonicMicroseconds());
    return true;
}

void WireBackend::resetWire() {
    m_mode = LinModeNone;
    m_bitRate = 0;
    m_wireShorted = false;
    m_asleep = false;
    m_scheduler = FrameScheduler();
    m_finished.clear();
}

void WireBackend::setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots, uint64_t nowUs) {
    // A new schedule starts no earlier than m_busFreeUs, so its first slot cannot overlap a frame
    // still on the wire.
    m_scheduler.setSchedule(owner, std::move(slots), std::max(nowUs, m_busFreeUs));
    kick(nowUs);
}

void WireBackend::forgetSender(uint8_t client) {
    m_frames.forgetSender(client);
    m_scheduler.forgetSender(client);
}

void WireBackend::advance(uint64_t, std::vector<BusFrame>* finished) {
    finished->insert(finished->end(), m_finished.begin(), m_finished.end());
    m_finished.clear();
}

uint8_t WireBackend::busState(uint64_t nowUs) const {
    return lineBusState({m_mode, m_bitRate, m_injectedShort || m_wireShorted, m_asleep,
                         m_lastActivityUs},
                        nowUs);
}

uint8_t WireBackend::freeSendQueue() const {
    return static_cast<uint8_t>(m_scheduler.freeSlots());
}

} // namespace vorn
