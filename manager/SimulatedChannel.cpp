#include "manager/SimulatedChannel.h"

#include "linapi/VornApi.h"
#include "manager/LinFrame.h"

#include <algorithm>

namespace vorn {
namespace {

// After a long stall of the event loop the bus does not replay the missed
// time in one burst; it picks up from at most this far back.
constexpr uint64_t kMaxCatchUpUs = 200'000;

} // namespace

// A LIN frame may take up to 40 % longer than nominal; the simulation always
// takes the whole budget, so no real bus is slower than it promises.
uint64_t SimulatedChannel::frameDurationUs(uint8_t length, uint16_t bitRate) {
    return lin::maxFrameUs(length, bitRate);
}

void SimulatedChannel::initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) {
    m_mode = mode;
    m_bitRate = bitRate;
    m_asleep = false;
    m_lastActivityUs = nowUs;
    m_busFreeUs = std::max(m_busFreeUs, nowUs);
    if (mode != LinModeMaster) {
        m_scheduler.stopSchedule();
    }
}

// A short is a fault on the wire, not channel state: it outlives a reset.
void SimulatedChannel::reset() {
    const bool shorted = m_shorted;
    *this = SimulatedChannel();
    m_shorted = shorted;
}

void SimulatedChannel::setShorted(bool shorted, uint64_t nowUs) {
    m_shorted = shorted;
    m_lastActivityUs = nowUs;
    m_busFreeUs = std::max(m_busFreeUs, nowUs);
    m_scheduler.holdUntil(nowUs);
}

bool SimulatedChannel::queueFrame(const BusFrame& frame) {
    return m_scheduler.queue(frame);
}

void SimulatedChannel::setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots, uint64_t nowUs) {
    m_scheduler.setSchedule(owner, std::move(slots), std::max(nowUs, m_busFreeUs));
}

void SimulatedChannel::forgetSender(uint8_t client) {
    m_frames.forgetSender(client);
    m_scheduler.forgetSender(client);
}

// The frame as the bus carries it: a header is answered from the response
// table, or nobody answers.
BusFrame SimulatedChannel::answered(const BusFrame& header) const {
    if (!header.request) {
        return header;
    }
    BusFrame frame = header;
    if (const BusFrame* entry = m_frames.response(header.id)) {
        frame.length = entry->length;
        std::copy(std::begin(entry->data), std::end(entry->data), frame.data);
        frame.sender = entry->sender;
    } else {
        frame.error = LinBusErrNoResponse;
        frame.sender = 0;
    }
    return frame;
}

// A header nobody answers holds the bus for the whole response budget.
uint64_t SimulatedChannel::busTimeUs(const BusFrame& header, const BusFrame& frame) const {
    const uint8_t length =
        frame.error ? (header.length ? header.length : lin::kMaxDataLength) : frame.length;
    return frameDurationUs(length, m_bitRate);
}

void SimulatedChannel::advance(uint64_t nowUs, std::vector<BusFrame>* finished) {
    if (m_mode == LinModeNone || m_shorted || m_bitRate == 0) {
        return;
    }
    if (nowUs > kMaxCatchUpUs) {
        m_busFreeUs = std::max(m_busFreeUs, nowUs - kMaxCatchUpUs);
        m_scheduler.holdUntil(nowUs - kMaxCatchUpUs);
    }
    BusFrame header;
    uint64_t startUs = 0;
    while (m_scheduler.peek(m_busFreeUs, &header, &startUs)) {
        BusFrame frame = answered(header);
        const uint64_t busTime = busTimeUs(header, frame);
        const uint64_t endUs = startUs + busTime;
        if (endUs > nowUs) {
            return;
        }
        m_scheduler.take(m_busFreeUs, busTime);
        frame.endUs = endUs;
        m_busFreeUs = endUs;
        m_lastActivityUs = endUs;
        m_asleep = !frame.error && lin::isSleepCommand(frame.id, frame.data, frame.length);
        finished->push_back(frame);
    }
}

uint8_t SimulatedChannel::busState(uint64_t nowUs) const {
    // A short is seen on the wire whether or not anyone initialized the channel.
    return lineBusState({m_mode, m_bitRate, m_shorted, m_asleep, m_lastActivityUs}, nowUs);
}

uint8_t SimulatedChannel::freeSendQueue() const {
    return static_cast<uint8_t>(m_scheduler.freeSlots());
}

} // namespace vorn
