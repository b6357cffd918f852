#include "manager/SimulatedChannel.h"

#include "linapi/VornApi.h"

#include <algorithm>

namespace vorn {
namespace {

// After a long stall of the event loop the bus does not replay the missed
// time in one burst; it picks up from at most this far back.
constexpr uint64_t kMaxCatchUpUs = 200'000;

} // namespace

uint64_t SimulatedChannel::frameDurationUs(uint8_t length, uint16_t bitRate) {
    if (bitRate == 0) {
        return 0;
    }
    // Nominal bits: break, sync and PID (34), data and checksum bytes of 10
    // bits; a LIN frame may take up to 40 % longer than nominal.
    const uint64_t nominalBits = 34 + 10 * (uint64_t(length) + 1);
    const uint64_t scaled = nominalBits * 14 * 100'000; // bits * 1.4 * 1e6
    return (scaled + bitRate - 1) / bitRate;
}

void SimulatedChannel::initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) {
    m_mode = mode;
    m_bitRate = bitRate;
    m_lastActivityUs = nowUs;
    m_busFreeUs = std::max(m_busFreeUs, nowUs);
    if (mode != LinModeMaster) {
        m_schedule.clear();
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
    m_nextSlotUs = std::max(m_nextSlotUs, nowUs);
}

bool SimulatedChannel::queueFrame(const BusFrame& frame) {
    if (m_sendQueue.size() >= kSendQueueSize) {
        return false;
    }
    m_sendQueue.push_back(frame);
    return true;
}

void SimulatedChannel::setSchedule(uint8_t owner, std::vector<ScheduleSlot> slots, uint64_t nowUs) {
    m_schedule = std::move(slots);
    m_scheduleOwner = owner;
    m_nextSlot = 0;
    m_nextSlotUs = std::max(nowUs, m_busFreeUs);
}

void SimulatedChannel::forgetSender(uint8_t client) {
    std::erase_if(m_sendQueue, [client](const BusFrame& f) { return f.sender == client; });
    if (m_scheduleOwner == client) {
        m_schedule.clear();
        m_scheduleOwner = 0;
    }
}

bool SimulatedChannel::peekNext(bool* fromSchedule, uint64_t* startUs) const {
    const bool slotDue = !m_schedule.empty() && m_nextSlotUs <= m_busFreeUs;
    if (!m_sendQueue.empty() && !slotDue) {
        *fromSchedule = false;
        *startUs = m_busFreeUs;
        return true;
    }
    if (m_schedule.empty()) {
        return false;
    }
    *fromSchedule = true;
    *startUs = std::max(m_busFreeUs, m_nextSlotUs);
    return true;
}

BusFrame SimulatedChannel::takeNext(bool fromSchedule, uint64_t startUs) {
    if (!fromSchedule) {
        const BusFrame frame = m_sendQueue.front();
        m_sendQueue.pop_front();
        return frame;
    }
    const ScheduleSlot& slot = m_schedule[m_nextSlot];
    BusFrame frame = slot.frame;
    frame.sender = m_scheduleOwner;
    const uint64_t slotUs = std::max<uint64_t>(uint64_t(slot.delayMs) * 1000,
                                               frameDurationUs(slot.frame.length, m_bitRate));
    m_nextSlotUs = startUs + slotUs;
    m_nextSlot = (m_nextSlot + 1) % m_schedule.size();
    return frame;
}

void SimulatedChannel::advance(uint64_t nowUs, std::vector<BusFrame>* finished) {
    if (m_mode == LinModeNone || m_shorted || m_bitRate == 0) {
        return;
    }
    if (nowUs > kMaxCatchUpUs) {
        m_busFreeUs = std::max(m_busFreeUs, nowUs - kMaxCatchUpUs);
        m_nextSlotUs = std::max(m_nextSlotUs, nowUs - kMaxCatchUpUs);
    }
    bool fromSchedule = false;
    uint64_t startUs = 0;
    while (peekNext(&fromSchedule, &startUs)) {
        const uint8_t length =
            fromSchedule ? m_schedule[m_nextSlot].frame.length : m_sendQueue.front().length;
        const uint64_t endUs = startUs + frameDurationUs(length, m_bitRate);
        if (endUs > nowUs) {
            return;
        }
        BusFrame frame = takeNext(fromSchedule, startUs);
        frame.endUs = endUs;
        m_busFreeUs = endUs;
        m_lastActivityUs = endUs;
        finished->push_back(frame);
    }
}

uint8_t SimulatedChannel::busState(uint64_t nowUs) const {
    // A short is seen on the wire whether or not anyone initialized the channel.
    if (m_shorted) {
        return LinBusShortGround;
    }
    if (m_mode == LinModeNone) {
        return LinBusNotInitialized;
    }
    if (m_bitRate == 0) {
        return LinBusAutoBaudRate;
    }
    if (nowUs > m_lastActivityUs && nowUs - m_lastActivityUs > kSleepAfterUs) {
        return LinBusSleep;
    }
    return LinBusActive;
}

uint8_t SimulatedChannel::freeSendQueue() const {
    return static_cast<uint8_t>(kSendQueueSize - m_sendQueue.size());
}

} // namespace vorn
