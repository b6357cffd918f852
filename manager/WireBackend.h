// What the backends on a real wire (a UART adapter, a SocketCAN interface) share: the
// channel's mode and bit rate, shorts injected or seen on the wire, sleep, the master's
// schedule with the frames written, and the frames finished since the last advance. Each
// backend starts the next frame on the wire in its own kick().
#pragma once

#include "manager/ChannelBackend.h"
#include "manager/FrameScheduler.h"

#include <vector>

namespace vorn {

class WireBackend : public ChannelBackend {
public:
    bool queueFrame(const BusFrame& frame) override;
    void setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots, uint64_t nowUs) override;
    void forgetSender(uint8_t client) override;
    void advance(uint64_t nowUs, std::vector<BusFrame>* finished) override;

    uint8_t mode() const override { return m_mode; }
    uint16_t bitRate() const override { return m_bitRate; }
    uint8_t busState(uint64_t nowUs) const override;
    uint8_t freeSendQueue() const override;

protected:
    // Starts on the wire what is due at nowUs, if the wire is free.
    virtual void kick(uint64_t nowUs) = 0;
    // Back to an uninitialized channel: no mode, nothing queued or finished, the wire awake.
    void resetWire();

    uint8_t m_mode = LinModeNone;
    uint16_t m_bitRate = 0;
    bool m_injectedShort = false;
    bool m_wireShorted = false;
    bool m_asleep = false;
    uint64_t m_lastActivityUs = 0;
    FrameScheduler m_scheduler;
    uint64_t m_busFreeUs = 0;
    std::vector<BusFrame> m_finished;
};

} // namespace vorn
