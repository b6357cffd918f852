// A simulated LIN channel. The bus state follows what clients do: not
// initialized until a client initializes it, active while frames flow,
// sleeping after kSleepAfterUs of silence or a go-to-sleep command (woken by
// the next frame), shorted only by an injected fault. Frames take the time
// their bits may take at the channel's bit rate; a header is answered from the
// response table or ends in a no-response error.
#pragma once

#include "manager/ChannelBackend.h"
#include "manager/FrameScheduler.h"

namespace vorn {

class SimulatedChannel : public ChannelBackend {
public:
    // Time one frame with `length` data bytes occupies the bus, header,
    // response and inter-byte space included.
    static uint64_t frameDurationUs(uint8_t length, uint16_t bitRate);

    void initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) override;
    void reset() override;
    void setShorted(bool shorted, uint64_t nowUs) override;
    bool queueFrame(const BusFrame& frame) override;
    void setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots, uint64_t nowUs) override;
    void forgetSender(uint8_t client) override;
    void advance(uint64_t nowUs, std::vector<BusFrame>* finished) override;

    uint8_t mode() const override { return m_mode; }
    uint16_t bitRate() const override { return m_bitRate; }
    uint8_t busState(uint64_t nowUs) const override;
    uint8_t freeSendQueue() const override;

private:
    BusFrame answered(const BusFrame& header) const;
    uint64_t busTimeUs(const BusFrame& header, const BusFrame& frame) const;

    uint8_t m_mode = 0;
    uint16_t m_bitRate = 0;
    bool m_shorted = false;
    FrameScheduler m_scheduler;
    uint64_t m_busFreeUs = 0;
    uint64_t m_lastActivityUs = 0;
    bool m_asleep = false;
};

} // namespace vorn
