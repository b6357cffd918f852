#include "manager/LinCanBackend.h"

#include "manager/LinCanUapi.h"
#include "manager/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/can/bcm.h>
#include <linux/can/error.h>
#include <linux/netlink.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn {
namespace {

using namespace lincan;

// What lin.c's error frames mean: CAN_ERR_PROT with CAN_ERR_PROT_FORM alone is
// a response whose checksum did not match; an ID beyond 63 or more than eight
// bytes is a frame the bus could not have carried. Other classes are the CAN
// layer's controller notices, no LIN error.
uint8_t busErrorOf(const can_frame& record) {
    if (!(record.can_id & CAN_ERR_PROT)) {
        return 0;
    }
    if (record.data[3] == CAN_ERR_PROT_LOC_ID12_05 || record.data[3] == CAN_ERR_PROT_LOC_DLC) {
        return LinBusErrFraming;
    }
    if (record.data[2] & CAN_ERR_PROT_FORM) {
        return LinBusErrChecksum;
    }
    return LinBusErrFraming;
}

std::string rateList(const std::vector<uint32_t>& rates) {
    std::string text;
    for (const uint32_t rate : rates) {
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    }
    return text;
}

// Reads the error our own restart of the interface left on a socket (ENETDOWN).
void clearSocketError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
}

} // namespace

std::unique_ptr<LinCanBackend> LinCanBackend::open(const std::string& interface,
                                                   FdWatchers& watchers, std::string* error) {
    int ifindex = 0;
    const int raw = openRawSocket(interface, &ifindex, error);
    if (raw < 0) {
        return nullptr;
    }
    const int bcm = ::socket(AF_CAN, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_BCM);
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = ifindex;
    if (bcm < 0 || ::connect(bcm, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *error = std::string("no CAN broadcast manager socket: ") + std::strerror(errno);
        ::close(raw);
        if (bcm >= 0) {
            ::close(bcm);
        }
        return nullptr;
    }
    // A confined service may have no netlink sockets: frames and the response
    // table still work, the link settings stay as the interface has them.
    const int netlink =
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    const int netlinkError = errno;
    auto backend = adopt(raw, bcm, netlink, ifindex, interface, watchers, error);
    if (backend && netlink < 0) {
        backend->notice("no rtnetlink socket (" + std::string(std::strerror(netlinkError)) +
                        "): the interface keeps its mode and bit rate");
    }
    return backend;
}

std::unique_ptr<LinCanBackend> LinCanBackend::adopt(int rawFd, int bcmFd, int netlinkFd,
                                                    int ifindex, const std::string& name,
                                                    FdWatchers& watchers, std::string* error) {
    std::unique_ptr<LinCanBackend> backend(
        new LinCanBackend(rawFd, bcmFd, netlinkFd, ifindex, name, watchers));
    if (!backend->watch(error) || !backend->watchNetlink(error)) {
        return nullptr;
    }
    return backend;
}

LinCanBackend::LinCanBackend(int rawFd, int bcmFd, int netlinkFd, int ifindex, std::string name,
                             FdWatchers& watchers)
    : SocketCanBackend(rawFd, std::move(name), watchers), m_bcmFd(bcmFd),
      m_netlinkFd(netlinkFd), m_ifindex(ifindex) {}

bool LinCanBackend::watchNetlink(std::string* error) {
    if (m_netlinkFd >= 0 && !m_watchers.watch(m_netlinkFd, EPOLLIN, [this](uint32_t) { onNetlink(); })) {
        *error = "cannot watch the interface's link settings";
        return false;
    }
    return true;
}

LinCanBackend::~LinCanBackend() {
    if (m_netlinkFd >= 0) {
        m_watchers.unwatch(m_netlinkFd);
        ::close(m_netlinkFd);
    }
    ::close(m_bcmFd);
}

can_frame LinCanBackend::encode(const BusFrame& frame) const {
    can_frame record{};
    record.can_id = frame.id & LIN_ID_MASK;
    if (m_frames.enhanced(frame.id)) {
        record.can_id |= LIN_ENHANCED_CKSUM_FLAG;
    }
    // A header alone is a frame without data; the driver reads no RTR flag.
    record.len = frame.request ? 0 : std::min<uint8_t>(frame.length, 8);
    std::copy(frame.data, frame.data + record.len, record.data);
    return record;
}

void LinCanBackend::onRecord(const can_frame& record, uint64_t nowUs) {
    if (record.can_id & CAN_ERR_FLAG) {
        if (const uint8_t error = busErrorOf(record)) {
            onFailure(error, -1, nowUs); // lin.c's error frames name no ID
        }
        return;
    }
    // Not from the driver's receive path: a responder answer handed to the
    // driver, or frames of another kind on the interface.
    if (record.can_id & (CAN_RTR_FLAG | CAN_EFF_FLAG | LIN_RXOFFLOAD_DATA_FLAG)) {
        return;
    }
    const auto id = uint8_t(record.can_id & LIN_ID_MASK);
    if (record.len == 0) {
        // The driver's report that no node answered a header of ours.
        onFailure(LinBusErrNoResponse, id, nowUs);
        return;
    }
    onDataRecord(id, record.data, record.len, nowUs);
}

// The driver's table follows ours: RX_LIN_SETUP for an entry (again when its
// data or checksum model changed), RX_LIN_DELETE for one that went.
bool LinCanBackend::pushModel(uint8_t id) {
    const BusFrame* entry = m_frames.response(id);
    std::optional<Held> want;
    if (entry) {
        want = Held{m_frames.enhanced(id), entry->length, {}};
        std::copy(entry->data, entry->data + entry->length, want->data);
    }
    if (want == m_held[id]) {
        return true;
    }
    // One bcm_msg_head, then exactly one CAN FD frame (the broadcast manager
    // checks both sizes).
    bcm_msg_head head{};
    head.opcode = want ? RX_LIN_SETUP : RX_LIN_DELETE;
    head.flags = CAN_FD_FRAME;
    head.nframes = 1;
    canfd_frame frame{};
    frame.can_id = id | (m_frames.enhanced(id) ? LIN_ENHANCED_CKSUM_FLAG : 0);
    if (want) {
        frame.len = want->length;
        std::copy(want->data, want->data + want->length, frame.data);
    }
    alignas(8) uint8_t message[sizeof head + sizeof frame];
    std::memcpy(message, &head, sizeof head);
    std::memcpy(message + sizeof head, &frame, sizeof frame);
    const ssize_t n = ::write(m_bcmFd, message, sizeof message);
    if (n == ssize_t(sizeof message)) {
        m_held[id] = want;
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
        return false;
    }
    notice(n < 0 && errno == EINVAL
               ? "the kernel's CAN broadcast manager does not take RX_LIN_SETUP: response "
                 "entries stay unanswered"
               : "the driver refused a response entry: " +
                     std::string(n < 0 ? std::strerror(errno) : "short write"));
    m_held[id] = want; // not tried again until the entry changes
    return true;
}

std::string LinCanBackend::wantedText() const {
    std::string text = m_wantCommander ? "commander" : "responder";
    if (m_wantBitRate) {
        text += " at " + std::to_string(m_wantBitRate) + " bit/s";
    }
    return text;
}

bool LinCanBackend::sendNetlink(const std::vector<uint8_t>& message) {
    const ssize_t n = ::send(m_netlinkFd, message.data(), message.size(), MSG_DONTWAIT);
    if (n == ssize_t(message.size())) {
        return true;
    }
    notice("cannot reach the interface's link settings: " +
           std::string(n < 0 ? std::strerror(errno) : "short write"));
    return false;
}

// A client chose master or slave and a bit rate: read what the interface has,
// and change it only where it differs.
void LinCanBackend::applyMode(uint64_t) {
    if (m_mode == LinModeNone || m_link != Link::Idle || m_netlinkFd < 0) {
        return;
    }
    m_wantCommander = m_mode == LinModeMaster;
    m_wantBitRate = m_bitRate;
    m_querySeq = ++m_seq;
    if (sendNetlink(cannetlink::getLinkRequest(m_ifindex, m_querySeq))) {
        m_link = Link::Querying;
    }
}

void LinCanBackend::onNetlink() {
    alignas(nlmsghdr) uint8_t buffer[16 * 1024];
    for (int datagrams = 0; datagrams < 16; ++datagrams) {
        const ssize_t n = ::recv(m_netlinkFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                // Nothing more will come: the link settings stay as they are.
                m_watchers.unwatch(m_netlinkFd);
                ::close(m_netlinkFd);
                m_netlinkFd = -1;
                m_link = Link::Idle;
                m_expectDown = false;
                notice("the interface's link settings became unreachable");
            }
            break;
        }
        for (const cannetlink::Answer& answer : cannetlink::parseAnswers(buffer, size_t(n))) {
            if (m_link == Link::Querying && answer.seq == m_querySeq) {
                m_link = Link::Idle;
                if (answer.isLink) {
                    onLinkFacts(answer.facts);
                } else if (answer.error) {
                    notice("cannot read the interface's link settings: " +
                           std::string(std::strerror(answer.error)));
                }
            } else if (m_link == Link::Restarting && !answer.isLink &&
                       answer.seq - m_restartFirstSeq < 2) {
                onRestartAnswer(answer.seq - m_restartFirstSeq, answer.error);
            }
        }
    }
    kick(monotonicMicroseconds());
}

void LinCanBackend::onLinkFacts(const cannetlink::LinkFacts& facts) {
    if (!facts.isCan || !(facts.ctrlFlags & CAN_CTRLMODE_LIN)) {
        notice("not a LIN-on-CAN interface (it does not report CAN_CTRLMODE_LIN): its mode and "
               "bit rate stay as they are");
        return;
    }
    uint32_t bitRate = m_wantBitRate;
    if (bitRate && !facts.bitRates.empty() &&
        std::find(facts.bitRates.begin(), facts.bitRates.end(), bitRate) == facts.bitRates.end()) {
        notice("the driver runs only at " + rateList(facts.bitRates) + " bit/s; " +
               std::to_string(bitRate) + " bit/s cannot be set, it stays at " +
               std::to_string(facts.bitRate) + " bit/s");
        bitRate = 0;
    }
    if (bitRate == facts.bitRate) {
        bitRate = 0;
    }
    const bool isCommander = facts.ctrlFlags & CAN_CTRLMODE_LIN_COMMANDER;
    const bool switchMode = isCommander != m_wantCommander;
    if (switchMode && !(facts.ctrlSupported & CAN_CTRLMODE_LIN_COMMANDER)) {
        notice(std::string("the driver cannot switch between commander and responder; it stays ") +
               (isCommander ? "commander" : "responder"));
        if (!bitRate) {
            return;
        }
    }
    if (!bitRate && !switchMode) {
        return; // already as wanted: nothing to change, no privilege needed
    }
    // The CAN layer takes a new mode or bit rate only while the interface is
    // down; the driver applies the mode when it comes up again.
    m_restartFirstSeq = m_seq + 1;
    m_restartAnswers = 0;
    m_restartError = 0;
    m_wentDown = false;
    m_expectDown = true;
    m_link = Link::Restarting;
    const uint32_t mask =
        (facts.ctrlSupported & CAN_CTRLMODE_LIN_COMMANDER) ? CAN_CTRLMODE_LIN_COMMANDER : 0;
    if (!sendNetlink(cannetlink::setUpRequest(m_ifindex, false, ++m_seq)) ||
        !sendNetlink(cannetlink::configureRequest(
            m_ifindex, mask, m_wantCommander ? CAN_CTRLMODE_LIN_COMMANDER : 0, bitRate, ++m_seq))) {
        m_link = Link::Idle;
        m_expectDown = false;
    }
}

void LinCanBackend::onRestartAnswer(uint32_t step, int error) {
    if (error && !m_restartError) {
        m_restartError = error;
    }
    if (step == 0 && !error) {
        m_wentDown = true;
    }
    if (++m_restartAnswers < 2) {
        return;
    }
    if (m_restartError && m_wentDown) {
        // Down, but the new settings were refused: up again as it was.
        sendNetlink(cannetlink::setUpRequest(m_ifindex, true, ++m_seq));
    }
    m_link = Link::Idle;
    m_expectDown = false;
    clearSocketError(m_fd);
    clearSocketError(m_bcmFd);
    if (m_restartError == EPERM || m_restartError == EACCES) {
        notice("switching the interface to " + wantedText() +
               " needs CAP_NET_ADMIN, which the manager lacks; it keeps its mode and bit rate "
               "(set them with ip link set " + m_name + " down, then type can ..., then up)");
    } else if (m_restartError) {
        notice("the interface refused " + wantedText() + ": " + std::strerror(m_restartError));
    }
    // The driver's table may not have outlived the restart.
    m_held = {};
    resyncModel();
}

} // namespace vorn
