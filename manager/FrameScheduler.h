// Which frame a master puts on the bus next: frames clients wrote (a bounded
// queue) between the slots of the schedule, which keeps its delays and never
// starts a slot before the bus is free. Shared by every backend.
#pragma once

#include "manager/BusFrame.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace vorn {

class FrameScheduler {
public:
    static constexpr size_t kQueueSize = 64;

    // False when the queue is full.
    bool queue(const BusFrame& frame);
    void setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots, uint64_t startUs);
    void stopSchedule() { m_schedule.clear(); }
    void forgetSender(uint8_t client);
    // Never lets the schedule start before notBeforeUs (after a stall or a short).
    void holdUntil(uint64_t notBeforeUs);

    // The next frame once the bus is free at busFreeUs, and when it may start.
    bool peek(uint64_t busFreeUs, BusFrame* frame, uint64_t* startUs) const;
    // Takes the frame peek() gave; busTimeUs is how long it held the bus.
    void take(uint64_t busFreeUs, uint64_t busTimeUs);

    size_t freeSlots() const { return kQueueSize - m_queue.size(); }
    bool idle() const { return m_queue.empty() && m_schedule.empty(); }

private:
    bool slotFirst(uint64_t busFreeUs) const;

    std::deque<BusFrame> m_queue;
    std::vector<ScheduleSlot> m_schedule;
    uint8_t m_owner = 0;
    size_t m_nextSlot = 0;
    uint64_t m_nextSlotUs = 0;
};

} // namespace vorn
