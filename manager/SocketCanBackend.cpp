#include "manager/SocketCanBackend.h"

#include "manager/LinFrame.h"
#include "manager/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vorn {
namespace {

constexpr uint64_t kMaxCatchUpUs = 200'000;

// Which LIN error an error frame stands for.
uint8_t busErrorOf(const can_frame& record) {
    const canid_t classes = record.can_id & CAN_ERR_MASK;
    if (classes & CAN_ERR_BUSOFF) {
        return LinBusErrShorted;
    }
    if (classes & CAN_ERR_ACK) {
        return LinBusErrNoResponse;
    }
    if (classes & CAN_ERR_PROT) {
        if (record.data[3] == CAN_ERR_PROT_LOC_CRC_SEQ || record.data[3] == CAN_ERR_PROT_LOC_CRC_DEL) {
            return LinBusErrChecksum;
        }
        if (record.data[3] == CAN_ERR_PROT_LOC_ID04_00) {
            return LinBusErrParity;
        }
        if (record.data[2] & (CAN_ERR_PROT_BIT | CAN_ERR_PROT_BIT0 | CAN_ERR_PROT_BIT1)) {
            return LinBusErrBit;
        }
        return LinBusErrFraming;
    }
    return 0; // controller notices (warnings, restarts): no LIN error
}

} // namespace

std::unique_ptr<SocketCanBackend> SocketCanBackend::open(const std::string& interface,
                                                         FdWatchers& watchers,
                                                         std::string* error) {
    const int fd = ::socket(AF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        *error = std::string("no CAN sockets: ") + std::strerror(errno);
        return nullptr;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, interface.c_str(), IFNAMSIZ - 1);
    const auto fail = [&](const std::string& why) -> std::unique_ptr<SocketCanBackend> {
        *error = why;
        ::close(fd);
        return nullptr;
    };
    if (::ioctl(fd, SIOCGIFINDEX, &request) != 0) {
        return fail("no such interface");
    }
    const int index = request.ifr_ifindex;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0 || !(request.ifr_flags & IFF_UP)) {
        return fail("interface is down");
    }
    const can_err_mask_t errors = CAN_ERR_MASK;
    ::setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors);
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = index;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail(std::string("bind: ") + std::strerror(errno));
    }
    return adopt(fd, interface, watchers, error);
}

std::unique_ptr<SocketCanBackend> SocketCanBackend::adopt(int fd, const std::string& name,
                                                          FdWatchers& watchers,
                                                          std::string* error) {
    std::unique_ptr<SocketCanBackend> backend(new SocketCanBackend(fd, name, watchers));
    if (!backend->watch(error)) {
        return nullptr;
    }
    return backend;
}

SocketCanBackend::SocketCanBackend(int fd, std::string name, FdWatchers& watchers)
    : m_fd(fd), m_name(std::move(name)), m_watchers(watchers) {}

bool SocketCanBackend::watch(std::string* error) {
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd < 0 || !m_watchers.watch(m_fd, EPOLLIN, [this](uint32_t e) { onReadable(e); }) ||
        !m_watchers.watch(m_timerFd, EPOLLIN, [this](uint32_t) { onTimer(); })) {
        *error = "cannot watch the interface";
        return false;
    }
    return true;
}

SocketCanBackend::~SocketCanBackend() {
    lose();
    if (m_timerFd >= 0) {
        m_watchers.unwatch(m_timerFd);
        ::close(m_timerFd);
    }
}

void SocketCanBackend::lose() {
    if (m_fd >= 0) {
        m_watchers.unwatch(m_fd);
        ::close(m_fd);
        m_fd = -1;
    }
}

void SocketCanBackend::initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) {
    // The interface's bit rate is set where the interface is configured
    // (ip link); the channel paces its schedule by the one given here.
    m_mode = mode;
    m_bitRate = bitRate;
    m_asleep = false;
    m_lastActivityUs = nowUs;
    if (mode != LinModeMaster) {
        m_scheduler.stopSchedule();
    }
    kick(nowUs);
}

void SocketCanBackend::reset() {
    resetWire();
    m_awaiting = false;
    m_frames.clear();
}

void SocketCanBackend::setShorted(bool shorted, uint64_t nowUs) {
    m_injectedShort = shorted;
    m_scheduler.holdUntil(nowUs);
    kick(nowUs);
}

bool SocketCanBackend::sendRecord(const can_frame& record) {
    if (m_fd < 0) {
        return false;
    }
    const ssize_t n = ::write(m_fd, &record, sizeof record);
    if (n < 0 && (errno == ENETDOWN || errno == ENODEV || errno == ENXIO || errno == EPIPE)) {
        lose();
    }
    return n == ssize_t(sizeof record);
}

// Sends the next due frame: a data record for a published frame (or one our
// own response table answers), a remote request for a header.
void SocketCanBackend::kick(uint64_t nowUs) {
    BusFrame header;
    uint64_t startUs = 0;
    if (!m_awaiting && m_mode == LinModeMaster && m_bitRate != 0 && !m_injectedShort &&
        present()) {
        if (nowUs > kMaxCatchUpUs) {
            m_scheduler.holdUntil(nowUs - kMaxCatchUpUs);
        }
        if (m_scheduler.peek(m_busFreeUs, &header, &startUs) && startUs <= nowUs) {
            const uint8_t length =
                header.request && !header.length ? lin::kMaxDataLength : header.length;
            m_scheduler.take(m_busFreeUs, lin::maxFrameUs(length, m_bitRate));
            m_busFreeUs = nowUs;
            can_frame record{};
            record.can_id = header.id;
            const BusFrame* entry = header.request ? m_frames.response(header.id) : nullptr;
            if (entry) {
                header.length = entry->length;
                std::copy(std::begin(entry->data), std::end(entry->data), header.data);
                header.sender = entry->sender;
            }
            if (header.request && !entry) {
                record.can_id |= CAN_RTR_FLAG;
                record.can_dlc = header.length;
                m_awaiting = true;
                m_request = header;
                m_deadlineUs =
                    nowUs + lin::maxFrameUs(length, m_bitRate) + kAnswerLatencyUs;
            } else {
                record.can_dlc = header.length;
                std::copy(header.data, header.data + header.length, record.data);
            }
            if (sendRecord(record) && !m_awaiting) {
                finish(header, nowUs);
            }
        }
    }
    armTimer(nowUs);
}

void SocketCanBackend::onReadable(uint32_t events) {
    const uint64_t nowUs = monotonicMicroseconds();
    while (m_fd >= 0) {
        can_frame record{};
        const ssize_t n = ::read(m_fd, &record, sizeof record);
        if (n == ssize_t(sizeof record)) {
            if (m_mode != LinModeNone) {
                onRecord(record, nowUs);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of stream (the peer went away) or the interface is down or gone.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
            (events & (EPOLLHUP | EPOLLERR))) {
            lose();
        }
        break;
    }
    kick(nowUs);
}

void SocketCanBackend::onRecord(const can_frame& record, uint64_t nowUs) {
    m_lastActivityUs = nowUs;
    if (record.can_id & CAN_ERR_FLAG) {
        onErrorRecord(record, nowUs);
        return;
    }
    const auto id = uint8_t(record.can_id & 0x3F);
    if (record.can_id & CAN_RTR_FLAG) {
        // A header on the wire: we answer it when our table has the ID.
        if (const BusFrame* entry = m_frames.response(id)) {
            can_frame answer{};
            answer.can_id = id;
            answer.can_dlc = entry->length;
            std::copy(entry->data, entry->data + entry->length, answer.data);
            if (sendRecord(answer)) {
                BusFrame frame = *entry;
                frame.request = true;
                finish(frame, nowUs);
            }
        }
        return;
    }
    BusFrame frame;
    frame.id = id;
    frame.length = std::min<uint8_t>(record.can_dlc, 8);
    std::copy(record.data, record.data + frame.length, frame.data);
    if (m_awaiting && id == m_request.id) {
        m_awaiting = false;
        frame.request = true;
    }
    m_wireShorted = false;
    finish(frame, nowUs);
}

void SocketCanBackend::onErrorRecord(const can_frame& record, uint64_t nowUs) {
    BusFrame frame = m_awaiting ? m_request : BusFrame{};
    frame.error = busErrorOf(record);
    if (!frame.error) {
        return;
    }
    m_awaiting = false;
    if (frame.error == LinBusErrShorted) {
        if (m_wireShorted) {
            return;
        }
        m_wireShorted = true;
    }
    finish(frame, nowUs);
}

void SocketCanBackend::onTimer() {
    uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_timerFd, &expirations, sizeof expirations);
    const uint64_t nowUs = monotonicMicroseconds();
    if (m_awaiting && nowUs >= m_deadlineUs) {
        m_awaiting = false;
        BusFrame frame = m_request;
        frame.error = LinBusErrNoResponse;
        frame.sender = 0;
        finish(frame, nowUs);
    }
    kick(nowUs);
}

void SocketCanBackend::finish(BusFrame frame, uint64_t nowUs) {
    frame.endUs = nowUs;
    m_lastActivityUs = nowUs;
    m_asleep = !frame.error && lin::isSleepCommand(frame.id, frame.data, frame.length);
    m_finished.push_back(frame);
}

void SocketCanBackend::armTimer(uint64_t nowUs) {
    if (m_timerFd < 0) {
        return;
    }
    uint64_t wakeUs = 0;
    BusFrame header;
    uint64_t startUs = 0;
    if (m_awaiting) {
        wakeUs = m_deadlineUs;
    } else if (m_mode == LinModeMaster && m_scheduler.peek(m_busFreeUs, &header, &startUs)) {
        wakeUs = startUs;
    }
    setTimerAt(m_timerFd, wakeUs, nowUs);
}

} // namespace vorn
