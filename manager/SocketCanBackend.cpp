/*
 * Drives one LIN channel through a non-blocking SocketCAN raw socket and a timerfd, both
 * registered with FdWatchers. kick is the step run after every event. It first pushes the
 * frame-table entries the driver lacks through the subclass's pushModel. In master mode it then
 * sends the next due scheduled frame through encode, and finally rearms the timer. Received
 * records go to the subclass's onRecord, which reports through onDataRecord and onFailure. Both of
 * these, like kick, hand completed frames to finish, which appends them to m_finished. m_echoes
 * matches the driver's reports of frames it sent itself, and m_awaiting, m_request and
 * m_deadlineUs track the single header still waiting for a response.
 */
#include "manager/SocketCanBackend.h"

#include "manager/LinFrame.h"
#include "manager/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// The furthest the schedule may lag: kick holds it at nowUs minus this, e.g. 1,000,000 µs gives
// 800,000 µs.
constexpr uint64_t kMaxCatchUpUs = 200'000;
// A driver whose queue was full takes the next table entry this much later.
constexpr uint64_t kModelRetryUs = 2'000;

} // namespace

int SocketCanBackend::openRawSocket(const std::string& interface, int* ifindex,
                                    std::string* error) {
    // Non-blocking, because onReadable reads until EAGAIN inside the event loop; this socket call
    // fails on machines without AF_CAN.
    const int fd = ::socket(AF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        *error = std::string("no CAN sockets: ") + std::strerror(errno);
        return -1;
    }
    ifreq request{};
    // The zeroed request keeps the name terminated; names longer than IFNAMSIZ - 1 are cut.
    std::strncpy(request.ifr_name, interface.c_str(), IFNAMSIZ - 1);
    const auto fail = [&](const std::string& why) {
        *error = why;
        ::close(fd);
        return -1;
    };
    // The name is resolved to an index here, and bind uses that index; every failure closes the
    // socket through fail.
    if (::ioctl(fd, SIOCGIFINDEX, &request) != 0) {
        return fail("no such interface");
    }
    *ifindex = request.ifr_ifindex;
    // The same request is reused: ifr_name is still set, and the union now receives the flags.
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0 || !(request.ifr_flags & IFF_UP)) {
        return fail("interface is down");
    }
    // Asks for error frames of every class; a failed setsockopt does not stop the open.
    const can_err_mask_t errors = CAN_ERR_MASK;
    ::setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors);
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = *ifindex;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail(std::string("bind: ") + std::strerror(errno));
    }
    return fd;
}

SocketCanBackend::SocketCanBackend(int fd, std::string name, FdWatchers& watchers)
    : m_fd(fd), m_name(std::move(name)), m_watchers(watchers) {
    // The driver keeps its own copy of the table: every change goes to it.
    m_frames.setObserver([this](int id) {
        // kAllIds marks all 64 IDs unsynced, and any other ID sets its own bit, e.g. ID 5 sets
        // 0x20. kick then pushes the entries at once.
        m_unsynced |= id == FrameModel::kAllIds ? ~uint64_t(0) : uint64_t(1) << id;
        kick(monotonicMicroseconds());
    });
}

bool SocketCanBackend::watch(std::string* error) {
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Fails when the timerfd cannot be created or either descriptor cannot be watched.
    if (m_timerFd < 0 || !m_watchers.watch(m_fd, EPOLLIN, [this](uint32_t e) { onReadable(e); }) ||
        !m_watchers.watch(m_timerFd, EPOLLIN, [this](uint32_t) { onTimer(); })) {
        *error = "cannot watch the interface";
        return false;
    }
    return true;
}

SocketCanBackend::~SocketCanBackend() {
    // Cleared first, so no table change during teardown calls kick on this object.
    m_frames.setObserver({});
    lose();
    if (m_timerFd >= 0) {
        m_watchers.unwatch(m_timerFd);
        ::close(m_timerFd);
    }
}

void SocketCanBackend::lose() {
    if (m_fd >= 0) {
        // Unwatched before closing, so the watcher never holds a closed descriptor number that may
        // be reused.
        m_watchers.unwatch(m_fd);
        ::close(m_fd);
        m_fd = -1;
    }
}

void SocketCanBackend::notice(const std::string& text) {
    // Duplicate texts are dropped and the list stops growing at kMaxNotices.
    if (m_notices.size() < kMaxNotices &&
        std::find(m_notices.begin(), m_notices.end(), text) == m_notices.end()) {
        m_notices.push_back(text);
    }
}

void SocketCanBackend::initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) {
    m_mode = mode;
    m_bitRate = bitRate;
    m_asleep = false;
    m_lastActivityUs = nowUs;
    if (mode != LinModeMaster) {
        m_scheduler.stopSchedule();
    }
    applyMode(nowUs);
    kick(nowUs);
}

void SocketCanBackend::reset() {
    resetWire();
    m_awaiting = false;
    m_echoes.clear();
    m_frames.clear();
}

void SocketCanBackend::setShorted(bool shorted, uint64_t nowUs) {
    m_injectedShort = shorted;
    m_scheduler.holdUntil(nowUs);
    kick(nowUs);
}

void SocketCanBackend::resyncModel() {
    // Every ID is marked, so the next flushModel sends the whole table to the driver again.
    m_unsynced = ~uint64_t(0);
}

bool SocketCanBackend::sendRecord(const can_frame& record) {
    if (m_fd < 0) {
        return false;
    }
    const ssize_t n = ::write(m_fd, &record, sizeof record);
    // A partial write counts as failure. These errors mean the interface is gone, except ENETDOWN
    // during our own restart, and lose the socket; any other error keeps it and only returns
    // false.
    if (n < 0 && ((errno == ENETDOWN && !m_expectDown) || errno == ENODEV || errno == ENXIO ||
                  errno == EPIPE)) {
        lose();
    }
    return n == ssize_t(sizeof record);
}

// Table entries first, so the frames after them go out under the current model.
void SocketCanBackend::flushModel(uint64_t nowUs) {
    // IDs go out in ascending order and the loop stops at the first one the driver refuses,
    // leaving it and every later ID unsynced. With IDs 3 and 7 pending and pushModel(3) failing at
    // 1,000,000 µs, both wait until m_retryUs = 1,002,000.
    m_retryUs = 0;
    if (!m_unsynced || !present() || !ready()) {
        return;
    }
    for (uint8_t id = 0; id <= lin::kMaxId; ++id) {
        const uint64_t bit = uint64_t(1) << id;
        if (!(m_unsynced & bit)) {
            continue;
        }
        if (!pushModel(id)) {
            m_retryUs = nowUs + kModelRetryUs;
            return;
        }
        m_unsynced &= ~bit;
    }
}

// Sends the next due frame: header and data for a published frame (or one our
// own response table answers), the header alone for a request.
void SocketCanBackend::kick(uint64_t nowUs) {
    flushModel(nowUs);
    BusFrame header;
    uint64_t startUs = 0;
    // Frames wait until the driver has every table entry: they go out under its model.
    if (!m_awaiting && m_mode == LinModeMaster && m_bitRate != 0 && !m_injectedShort &&
        present() && ready() && !m_unsynced) {
        // The guard keeps the subtraction from wrapping during the clock's first 200 ms.
        if (nowUs > kMaxCatchUpUs) {
            m_scheduler.holdUntil(nowUs - kMaxCatchUpUs);
        }
        if (m_scheduler.peek(m_busFreeUs, &header, &startUs) && startUs <= nowUs) {
            // A request without a length reserves bus time for the longest response, since the
            // answer's length is not yet known.
            const uint8_t length =
                header.request && !header.length ? lin::kMaxDataLength : header.length;
            m_scheduler.take(m_busFreeUs, lin::maxFrameUs(length, m_bitRate));
            m_busFreeUs = nowUs;
            if (const BusFrame* entry = header.request ? m_frames.response(header.id) : nullptr) {
                // Our own slave answers our own master: header and its data go out
                // together, reported as the answered request they are.
                header.length = entry->length;
                std::copy(std::begin(entry->data), std::end(entry->data), header.data);
                header.sender = entry->sender;
                BusFrame published = header;
                published.request = false;
                // Sent as a data frame, so the driver puts header and data on the bus, but
                // finished with request set.
                if (sendRecord(encode(published))) {
                    finish(header, nowUs);
                    expectEcho(header, nowUs);
                }
            } else if (header.request) {
                // Set before sending and undone if the send fails, so a failed header never waits
                // for its deadline.
                m_awaiting = true;
                m_request = header;
                m_deadlineUs = nowUs + lin::maxFrameUs(length, m_bitRate) + kAnswerLatencyUs;
                if (!sendRecord(encode(header))) {
                    m_awaiting = false;
                }
            } else if (sendRecord(encode(header))) {
                finish(header, nowUs);
                expectEcho(header, nowUs);
            }
        }
    }
    // Rearmed after every kick, so the next deadline, slot or retry always wakes the loop.
    armTimer(nowUs);
}

void SocketCanBackend::onReadable(uint32_t events) {
    const uint64_t nowUs = monotonicMicroseconds();
    // A bounded batch per wake-up: records beyond it wake the loop again, after
    // everyone else had their turn.
    for (int records = 0; records < kMaxRecordsPerWake && m_fd >= 0; ++records) {
        can_frame record{};
        const ssize_t n = ::read(m_fd, &record, sizeof record);
        if (n == ssize_t(sizeof record)) {
            // Records are still read while the mode is none, so the socket queue drains, but they
            // are dropped.
            if (m_mode != LinModeNone) {
                m_lastActivityUs = nowUs;
                onRecord(record, nowUs);
            }
            continue;
        }
        if (n > 0 || (n < 0 && errno == EINTR)) {
            continue; // not a can_frame record: nothing a driver sends
        }
        if (n < 0 && errno == ENETDOWN && m_expectDown) {
            continue; // our own restart of the interface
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

void SocketCanBackend::onDataRecord(uint8_t id, const uint8_t* data, uint8_t length,
                                    uint64_t nowUs) {
    length = std::min<uint8_t>(length, lin::kMaxDataLength);
    // Data arrived, so the bus is not shorted.
    m_wireShorted = false;
    // Only expired echoes at the front are dropped; one still pending ahead of them stops the
    // sweep.
    while (!m_echoes.empty() && nowUs > m_echoes.front().untilUs) {
        m_echoes.pop_front();
    }
    const auto echo = std::find_if(m_echoes.begin(), m_echoes.end(), [&](const Echo& e) {
        return e.frame.id == id && e.frame.length == length &&
               std::equal(data, data + length, e.frame.data);
    });
    if (echo != m_echoes.end()) {
        // Earlier unmatched echoes are dropped with it: the driver reports its frames in the order
        // they were sent.
        m_echoes.erase(m_echoes.begin(), echo + 1); // the driver reports what it sent: counted
        return;
    }
    BusFrame frame;
    frame.id = id;
    frame.length = length;
    std::copy(data, data + length, frame.data);
    // The answer to our outstanding header completes it and is reported as an answered request.
    if (m_awaiting && id == m_request.id) {
        m_awaiting = false;
        frame.request = true;
    } else if (const BusFrame* entry = m_mode == LinModeSlave ? m_frames.response(id) : nullptr;
               entry && entry->length == length &&
               std::equal(data, data + length, entry->data)) {
        // The driver answered another master's header from our table.
        frame.request = true;
        frame.sender = entry->sender;
    }
    finish(frame, nowUs);
}

void SocketCanBackend::expectEcho(const BusFrame& frame, uint64_t nowUs) {
    // Bounded by kSendQueueSize: the oldest expectation gives way.
    if (m_echoes.size() >= kSendQueueSize) {
        m_echoes.pop_front();
    }
    m_echoes.push_back(
        {frame, nowUs + lin::maxFrameUs(frame.length, m_bitRate) + kAnswerLatencyUs});
}

void SocketCanBackend::onFailure(uint8_t error, int ownId, uint64_t nowUs) {
    BusFrame frame;
    // ownId -1 (the timer's timeout) matches any outstanding request. Otherwise the ID comes from
    // ownId limited to six bits, with negative values giving ID 0.
    if (m_awaiting && (ownId < 0 || ownId == m_request.id)) {
        frame = m_request;
        frame.sender = 0;
        m_awaiting = false;
    } else {
        frame.id = uint8_t(std::max(ownId, 0) & 0x3F);
    }
    frame.error = error;
    finish(frame, nowUs);
}

void SocketCanBackend::onTimer() {
    uint64_t expirations = 0;
    // Reading clears the timerfd's expiration count; the count itself is not needed.
    [[maybe_unused]] const ssize_t n = ::read(m_timerFd, &expirations, sizeof expirations);
    const uint64_t nowUs = monotonicMicroseconds();
    if (m_awaiting && nowUs >= m_deadlineUs) {
        // Neither an answer nor the driver's report of none: the bus stayed silent.
        onFailure(LinBusErrNoResponse, -1, nowUs);
    }
    kick(nowUs);
}

void SocketCanBackend::finish(BusFrame frame, uint64_t nowUs) {
    frame.endUs = nowUs;
    m_lastActivityUs = nowUs;
    // Any finished frame that is not an error-free sleep command wakes the channel again.
    m_asleep = !frame.error && lin::isSleepCommand(frame.id, frame.data, frame.length);
    m_finished.push_back(frame);
}

void SocketCanBackend::armTimer(uint64_t nowUs) {
    if (m_timerFd < 0) {
        return;
    }
    // The wake time is the earliest of the response deadline or the next slot, and the model
    // retry. For example, a deadline of 5,000 µs and a retry at 3,000 µs wake at 3,000 µs; 0 means
    // nothing is pending.
    uint64_t wakeUs = 0;
    BusFrame header;
    uint64_t startUs = 0;
    if (m_awaiting) {
        wakeUs = m_deadlineUs;
    } else if (m_mode == LinModeMaster && m_scheduler.peek(m_busFreeUs, &header, &startUs)) {
        wakeUs = startUs;
    }
    if (m_retryUs && (!wakeUs || m_retryUs < wakeUs)) {
        wakeUs = m_retryUs;
    }
    setTimerAt(m_timerFd, wakeUs, nowUs);
}

} // namespace vorn
