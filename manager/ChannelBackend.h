// What the manager needs of one LIN hardware channel. The simulation
// implements it; a real adapter backend can implement it later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

struct BusFrame {
    uint8_t id = 0;     // 0..63
    uint8_t length = 0; // 0..8
    uint8_t data[8] = {};
    uint8_t sender = 0; // client handle that sent it
    uint64_t endUs = 0; // when its last bit left the bus (manager clock)
};

struct ScheduleSlot {
    BusFrame frame;
    uint32_t delayMs = 0;
};

class ChannelBackend {
public:
    static constexpr size_t kSendQueueSize = 64;

    virtual ~ChannelBackend() = default;
    virtual void initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) = 0;
    // Back to the state after plugging: not initialized, nothing queued. An
    // injected short stays until cleared.
    virtual void reset() = 0;
    virtual void setShorted(bool shorted, uint64_t nowUs) = 0;
    // False when the send queue is full.
    virtual bool queueFrame(const BusFrame& frame) = 0;
    virtual void setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots, uint64_t nowUs) = 0;
    // Drops the schedule and queued frames of a client that left.
    virtual void forgetSender(uint8_t client) = 0;
    // Appends every frame that finished on the bus up to nowUs.
    virtual void advance(uint64_t nowUs, std::vector<BusFrame>* finished) = 0;

    virtual uint8_t mode() const = 0;
    virtual uint16_t bitRate() const = 0;
    virtual uint8_t busState(uint64_t nowUs) const = 0;
    virtual uint8_t freeSendQueue() const = 0;
};

} // namespace vorn
