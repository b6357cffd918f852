// What the manager needs of one LIN hardware channel: the simulation, a UART
// adapter or a SocketCAN interface. All share the frame model (FrameModel) and
// report frames and bus errors the same way, so a client sees no difference.
#pragma once

#include "manager/BusFrame.h"
#include "manager/FrameModel.h"

#include "linapi/VornApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

class ChannelBackend {
public:
    static constexpr size_t kSendQueueSize = 64;
    // A bus without traffic for this long is asleep.
    static constexpr uint64_t kSleepAfterUs = 4'000'000;

    virtual ~ChannelBackend() = default;
    virtual void initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) = 0;
    // Back to the state after plugging: not initialized, nothing queued, no
    // response entries. An injected short stays until cleared.
    virtual void reset() = 0;
    virtual void setShorted(bool shorted, uint64_t nowUs) = 0;
    // False when the send queue is full. frame.request: a header only.
    virtual bool queueFrame(const BusFrame& frame) = 0;
    virtual void setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots, uint64_t nowUs) = 0;
    // Drops the schedule, queued frames and response entries of a client that left.
    virtual void forgetSender(uint8_t client) = 0;
    // Appends every frame and bus error that finished up to nowUs.
    virtual void advance(uint64_t nowUs, std::vector<BusFrame>* finished) = 0;

    virtual uint8_t mode() const = 0;
    virtual uint16_t bitRate() const = 0;
    virtual uint8_t busState(uint64_t nowUs) const = 0;
    virtual uint8_t freeSendQueue() const = 0;

    // HwParamBackend and HwParamPort.
    virtual uint8_t kind() const { return LinBackendSimulated; }
    virtual std::string port() const { return {}; }
    // False once the device behind it has gone (unplugged, hung up).
    virtual bool present() const { return true; }
    // What the owner logs once each, oldest first: settings the driver refused
    // or that the manager cannot change. A backend keeps a bounded list.
    virtual const std::vector<std::string>& notices() const {
        static const std::vector<std::string> none;
        return none;
    }

    FrameModel& frames() { return m_frames; }
    const FrameModel& frames() const { return m_frames; }

protected:
    // What a channel's bus state follows, whatever drives the bus.
    struct LineFacts {
        uint8_t mode;
        uint16_t bitRate;
        bool shorted;
        bool asleep;
        uint64_t lastActivityUs;
    };
    static uint8_t lineBusState(const LineFacts& line, uint64_t nowUs) {
        if (line.shorted) {
            return LinBusShortGround;
        }
        if (line.mode == LinModeNone) {
            return LinBusNotInitialized;
        }
        if (line.bitRate == 0) {
            return LinBusAutoBaudRate;
        }
        if (line.asleep ||
            (nowUs > line.lastActivityUs && nowUs - line.lastActivityUs > kSleepAfterUs)) {
            return LinBusSleep;
        }
        return LinBusActive;
    }

    FrameModel m_frames;
};

} // namespace vorn
