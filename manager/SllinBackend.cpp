#include "manager/SllinBackend.h"

#include "manager/SllinUapi.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vorn {

using namespace sllin;

std::unique_ptr<SllinBackend> SllinBackend::open(const std::string& interface,
                                                 FdWatchers& watchers, std::string* error) {
    int ifindex = 0;
    const int fd = openRawSocket(interface, &ifindex, error);
    if (fd < 0) {
        return nullptr;
    }
    return adopt(fd, interface, watchers, error);
}

std::unique_ptr<SllinBackend> SllinBackend::adopt(int fd, const std::string& name,
                                                  FdWatchers& watchers, std::string* error) {
    std::unique_ptr<SllinBackend> backend(new SllinBackend(fd, name, watchers));
    if (!backend->watch(error)) {
        return nullptr;
    }
    backend->resyncModel(); // the cache gets our checksum models before the first frame
    return backend;
}

SllinBackend::SllinBackend(int fd, std::string name, FdWatchers& watchers)
    : SocketCanBackend(fd, std::move(name), watchers) {}

can_frame SllinBackend::encode(const BusFrame& frame) const {
    can_frame record{};
    record.can_id = frame.id & LIN_ID_MASK;
    record.can_dlc = std::min<uint8_t>(frame.length, 8);
    if (frame.request) {
        record.can_id |= CAN_RTR_FLAG; // the header; the length is what we expect back
    } else {
        std::copy(frame.data, frame.data + record.can_dlc, record.data);
    }
    return record;
}

void SllinBackend::onRecord(const can_frame& record, uint64_t nowUs) {
    if (record.can_id & CAN_ERR_FLAG) {
        return; // the driver reports failures with its own flags, never as CAN errors
    }
    if (record.can_id & CAN_EFF_FLAG) {
        uint8_t error = 0;
        if (record.can_id & LIN_ERR_CHECKSUM) {
            error = LinBusErrChecksum;
        } else if (record.can_id & LIN_ERR_FRAMING) {
            error = LinBusErrFraming;
        } else if (record.can_id & LIN_ERR_RX_TIMEOUT) {
            error = LinBusErrNoResponse;
        }
        if (error) {
            // Some revisions leave the ID bits 0: then the failure is that of the
            // frame we wait for, or of the last header a slave saw.
            const int id = int(record.can_id & LIN_ID_MASK);
            onFailure(error, id ? id : m_lastHeader, nowUs);
        }
        m_lastHeader = -1;
        return;
    }
    if (record.can_id & CAN_RTR_FLAG) {
        // A header on the bus (slave mode): its response, if any, follows as data.
        m_lastHeader = int(record.can_id & LIN_ID_MASK);
        return;
    }
    m_lastHeader = -1;
    onDataRecord(uint8_t(record.can_id & LIN_ID_MASK), record.data, record.can_dlc, nowUs);
}

// Every ID's cache entry carries its checksum model (without
// LIN_CHECKSUM_EXTENDED the driver sends and checks the classic one) and, for
// an entry of the response table, the answer.
bool SllinBackend::pushModel(uint8_t id) {
    can_frame control{};
    control.can_id = LIN_CTRL_FRAME | id;
    if (m_frames.enhanced(id)) {
        control.can_id |= LIN_CHECKSUM_EXTENDED;
    }
    if (const BusFrame* entry = m_frames.response(id)) {
        control.can_id |= LIN_CACHE_RESPONSE;
        control.can_dlc = entry->length;
        std::copy(entry->data, entry->data + entry->length, control.data);
    }
    const auto same = [&](const can_frame& held) {
        return held.can_id == control.can_id && held.can_dlc == control.can_dlc &&
               std::equal(control.data, control.data + control.can_dlc, held.data);
    };
    if (m_cache[id] && same(*m_cache[id])) {
        return true;
    }
    if (m_fd < 0) {
        return true;
    }
    const ssize_t n = ::write(m_fd, &control, sizeof control);
    if (n == ssize_t(sizeof control)) {
        m_cache[id] = control;
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
        return false; // the interface's queue is full (ten frames): later
    }
    notice("the driver refused a frame cache entry: " +
           std::string(n < 0 ? std::strerror(errno) : "short write"));
    m_cache[id] = control;
    return true;
}

void SllinBackend::applyMode(uint64_t) {
    if (m_mode == LinModeSlave) {
        notice("slLIN is master or slave as its module was loaded (master=0 makes it a slave); "
               "the manager cannot switch it");
    }
    if (m_bitRate && m_bitRate != LIN_DEFAULT_BAUDRATE) {
        notice("slLIN runs at the bit rate its module was loaded with (baudrate=, 19200 unless "
               "set); the manager cannot set " + std::to_string(m_bitRate) + " bit/s");
    }
}

} // namespace vorn
