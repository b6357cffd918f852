/*
 * Stands in for the slLIN kernel driver. The backend gets one end of a seqpacket socket pair as
 * its CAN_RAW socket, and onRaw reads can_frame records from the other end. Control frames fill a
 * 64-entry frame cache. As master, header and data frames are recorded in `sent` and answered with
 * an echo, a response or an error frame. A test steers answers through nodeAnswers,
 * corruptChecksum and badFraming, and plays a bus header with headerFromBus. backend() hands the
 * socket over and should be called once.
 */
#include "SllinDriverDouble.h"

#include "manager/SllinBackend.h"
#include "manager/SllinUapi.h"

#include <algorithm>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::test {

using namespace sllin;

SllinDriverDouble::SllinDriverDouble(FdWatchers& loop, bool master)
    : m_loop(loop), m_master(master) {
    ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_raw);
    m_loop.watch(m_raw[1], EPOLLIN, [this](uint32_t) { onRaw(); });
}

SllinDriverDouble::~SllinDriverDouble() {
    if (m_raw[1] >= 0) {
        m_loop.unwatch(m_raw[1]);
        ::close(m_raw[1]);
    }
    if (m_raw[0] >= 0) {
        ::close(m_raw[0]);
    }
}

std::unique_ptr<ChannelBackend> SllinDriverDouble::backend(std::string* error) {
    // The backend now owns m_raw[0]; setting it to -1 stops the destructor from closing it a
    // second time.
    auto backend = SllinBackend::adopt(m_raw[0], "sllin0", m_loop, error);
    m_raw[0] = -1;
    return backend;
}

void SllinDriverDouble::report(const can_frame& record) {
    // After unplug the double's end is closed, and reports are silently dropped.
    if (m_raw[1] >= 0) {
        ::write(m_raw[1], &record, sizeof record);
    }
}

bool SllinDriverDouble::enhanced(uint8_t id) const {
    // The checksum model comes only from the last control frame for this id. An id never
    // configured reads as classic.
    return m_cache[id].flags & LIN_CHECKSUM_EXTENDED;
}

// sllin_kwthread: a control frame fills the ID's cache entry; an RTR frame
// sends the header (the response from the cache, else from the bus); a data
// frame sends header and response. What ends on the bus is bumped up as a
// data frame, a failure as an EFF frame with its LIN_ERR_* flag.
void SllinDriverDouble::onRaw() {
    can_frame record{};
    // A short read, or -1 on EAGAIN once drained, ends the loop.
    while (::read(m_raw[1], &record, sizeof record) == ssize_t(sizeof record)) {
        const auto id = uint8_t(record.can_id & LIN_ID_MASK);
        if (record.can_id & LIN_CTRL_FRAME) {
            CacheEntry& entry = m_cache[id];
            entry.dlc = std::min<uint8_t>(record.can_dlc, 8);
            // Keeps the flag bits above the id but drops the EFF, RTR and ERR bits, which lie
            // outside CAN_EFF_MASK.
            entry.flags = (record.can_id & ~LIN_ID_MASK) & CAN_EFF_MASK;
            std::copy(record.data, record.data + entry.dlc, entry.data);
            // Counts every control frame, even one that repeats the cache, so tests can see
            // whether the backend resent an entry.
            ++tableWrites;
            continue;
        }
        if (!m_master) {
            continue; // a slave sends nothing of its own accord
        }
        Sent frame;
        frame.id = id;
        frame.enhanced = enhanced(id);
        frame.headerOnly = record.can_id & CAN_RTR_FLAG;
        if (frame.headerOnly) {
            sent.push_back(frame);
            respond(id);
            continue;
        }
        const uint8_t length = std::min<uint8_t>(record.can_dlc, 8);
        frame.data.assign(record.data, record.data + length);
        sent.push_back(frame);
        can_frame echo{};
        echo.can_id = id;
        echo.can_dlc = length;
        std::copy(record.data, record.data + length, echo.data);
        // The echo carries the bare id and data, which is how a frame that made it onto the bus is
        // reported.
        report(echo);
    }
}

void SllinDriverDouble::respond(uint8_t id) {
    const CacheEntry& entry = m_cache[id];
    can_frame answer{};
    answer.can_id = id;
    // Order of precedence: a cached response with data wins over anything the test set for the
    // node. A corrupt checksum needs a node answer to apply. Bad framing comes next, then the
    // node's answer, and otherwise an rx timeout.
    if ((entry.flags & LIN_CACHE_RESPONSE) && entry.dlc > 0) {
        answer.can_dlc = entry.dlc;
        std::copy(entry.data, entry.data + entry.dlc, answer.data);
    } else if (nodeAnswers[id] && corruptChecksum[id]) {
        // Error frames carry only the EFF flag and the error flag, without the frame's id.
        answer.can_id = CAN_EFF_FLAG | LIN_ERR_CHECKSUM;
    } else if (badFraming[id]) {
        answer.can_id = CAN_EFF_FLAG | LIN_ERR_FRAMING;
    } else if (nodeAnswers[id]) {
        answer.can_dlc = uint8_t(nodeAnswers[id]->size());
        std::copy(nodeAnswers[id]->begin(), nodeAnswers[id]->end(), answer.data);
    } else {
        answer.can_id = CAN_EFF_FLAG | LIN_ERR_RX_TIMEOUT; // the rx timer ran out
    }
    report(answer);
}

void SllinDriverDouble::headerFromBus(uint8_t id) {
    // A master puts headers on the bus itself, so a header arriving from the bus is only simulated
    // for a slave.
    if (m_master) {
        return;
    }
    can_frame header{};
    header.can_id = id | CAN_RTR_FLAG;
    report(header);
    respond(id);
}

void SllinDriverDouble::unplug() {
    // Closing the double's end leaves the backend's socket without a peer, which is what the
    // link-down tests wait on.
    m_loop.unwatch(m_raw[1]);
    ::close(m_raw[1]);
    m_raw[1] = -1;
}

std::optional<LinDriverDouble::Held> SllinDriverDouble::held(uint8_t id) const {
    const CacheEntry& entry = m_cache[id];
    // Mirrors the first branch of respond: only a cached response with data counts as held.
    if (!(entry.flags & LIN_CACHE_RESPONSE) || entry.dlc == 0) {
        return std::nullopt;
    }
    return Held{enhanced(id), std::vector<uint8_t>(entry.data, entry.data + entry.dlc)};
}

} // namespace vorn::test
