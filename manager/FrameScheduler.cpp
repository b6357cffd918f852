/*
 * Picks the next master frame from a bounded queue of written frames and a cyclic schedule,
 * stamping slot frames with the schedule's owner. Callers peek to learn the frame and its start
 * time, then take with the same busFreeUs. Both use slotFirst with that value, so they choose the
 * same source.
 */
#include "manager/FrameScheduler.h"

#include "manager/LinFrame.h"

#include <algorithm>

namespace vorn {

bool FrameScheduler::queue(const BusFrame& frame) {
    if (m_queue.size() >= kQueueSize) {
        return false;
    }
    m_queue.push_back(frame);
    return true;
}

void FrameScheduler::setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots,
                                 uint64_t startUs) {
    m_schedule = std::move(slots);
    m_owner = owner;
    m_nextSlot = 0;
    m_nextSlotUs = startUs;
}

void FrameScheduler::forgetSender(uint8_t client) {
    // The schedule survives unless this client owns it.
    std::erase_if(m_queue, [client](const BusFrame& f) { return f.sender == client; });
    if (m_owner == client) {
        m_schedule.clear();
        m_owner = 0;
    }
}

// Only moves the next slot later, never earlier.
void FrameScheduler::holdUntil(uint64_t notBeforeUs) {
    m_nextSlotUs = std::max(m_nextSlotUs, notBeforeUs);
}

// A written frame goes first unless a slot is already due.
bool FrameScheduler::slotFirst(uint64_t busFreeUs) const {
    // Example: next slot due at 5000 us, bus free at 4000 us, a written frame waiting: the written
    // frame goes first.
    return !m_schedule.empty() && (m_queue.empty() || m_nextSlotUs <= busFreeUs);
}

bool FrameScheduler::peek(uint64_t busFreeUs, BusFrame* frame, uint64_t* startUs) const {
    if (slotFirst(busFreeUs)) {
        *frame = m_schedule[m_nextSlot].frame;
        frame->sender = m_owner;
        *startUs = std::max(busFreeUs, m_nextSlotUs);
        return true;
    }
    if (m_queue.empty()) {
        return false;
    }
    *frame = m_queue.front();
    // A bus that was idle when the frame was written carries it from then on, not from
    // when the bus fell idle.
    *startUs = std::max(busFreeUs, frame->queuedUs);
    return true;
}

void FrameScheduler::take(uint64_t busFreeUs, uint64_t busTimeUs) {
    if (!slotFirst(busFreeUs)) {
        m_queue.pop_front();
        return;
    }
    const ScheduleSlot& slot = m_schedule[m_nextSlot];
    const uint64_t startUs = std::max(busFreeUs, m_nextSlotUs);
    // The next slot waits for the slot's delay or the frame's bus time, whichever is longer: a 10
    // ms slot whose frame took 12000 us puts the next slot 12000 us later.
    m_nextSlotUs = startUs + std::max<uint64_t>(uint64_t(slot.delayMs) * 1000, busTimeUs);
    m_nextSlot = (m_nextSlot + 1) % m_schedule.size();
}

} // namespace vorn
