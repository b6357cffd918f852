#include "linapi/ManagerLink.h"

#include "linapi/SocketPath.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace vorn {
namespace {

SocketManagerLink* g_link = nullptr; // the process's link, for the fork handlers

uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

uint64_t coarseMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whoever listens on the path must run as this user or as root. In a shared
// folder such as /tmp another user could otherwise put up a socket of their
// own and read every name and frame the application sends.
bool isTrustedManager(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    return peer.uid == ::geteuid() || peer.uid == 0;
}

// The requests that change nothing the snapshot shows.
bool isQuery(wire::Op op) {
    switch (op) {
    case wire::Op::GetVersion:
    case wire::Op::GetAvailableHardware:
    case wire::Op::GetHardwareParam:
    case wire::Op::GetClientParam:
    case wire::Op::GetStatus:
    case wire::Op::GetTargetTime:
        return true;
    default:
        return false;
    }
}

void closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Waits for events on fd; false on timeout or error.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

SocketManagerLink::SocketManagerLink() {
    if (!g_link) {
        g_link = this;
        pthread_atfork(prepareFork, parentAfterFork, childAfterFork);
    }
}

SocketManagerLink::~SocketManagerLink() {
    stopProbe();
    std::lock_guard lock(m_mutex);
    closeConnection();
    if (g_link == this) {
        g_link = nullptr;
    }
}

// ---- The connection ----

bool SocketManagerLink::connectToManager() {
    const std::string path = managerSocketPath();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking: a hung manager's full backlog fails at once instead of
    // holding the caller.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !isTrustedManager(fd)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_input = wire::MessageAssembler(true);
    m_unanswered = 0;
    m_probeSent = false;
    m_snapshotRefused = false;
    ++m_connection;
    return true;
}

void SocketManagerLink::closeConnection() {
    closeDescriptor(m_fd);
    closeReceivedDescriptors();
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    m_input = wire::MessageAssembler(true);
    m_unanswered = 0;
    m_probeSent = false;
    dropSnapshot();
}

bool SocketManagerLink::sendAll(const std::vector<uint8_t>& message, int timeoutMs,
                                bool* peerGone) {
    const int64_t deadline = steadyMilliseconds() + timeoutMs;
    size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(m_fd, message.data() + sent, message.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        const int remaining = static_cast<int>(deadline - steadyMilliseconds());
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && remaining > 0 &&
            waitFor(m_fd, POLLOUT, remaining)) {
            continue;
        }
        *peerGone = sent == 0 && n < 0 && (errno == EPIPE || errno == ECONNRESET);
        return false;
    }
    return true;
}

long SocketManagerLink::receiveSome(int timeoutMs) {
    if (!waitFor(m_fd, POLLIN, timeoutMs)) {
        errno = EAGAIN;
        return -1;
    }
    uint8_t buffer[wire::kHeaderSize + wire::kMaxPayload];
    iovec data{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(m_fd, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); n >= 0 && c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            // The snapshot's descriptor, or a receive queue's two, are
            // expected; anything more is closed.
            if (m_receivedFd < 0) {
                m_receivedFd = fd;
            } else if (m_receivedSecondFd < 0) {
                m_receivedSecondFd = fd;
            } else {
                ::close(fd);
            }
        }
    }
    if (n > 0) {
        m_input.append(buffer, static_cast<size_t>(n));
    }
    return n;
}

SocketManagerLink::Exchange SocketManagerLink::exchange(uint16_t op,
                                                        const std::vector<uint8_t>& message,
                                                        std::vector<uint8_t>* answer) {
    const int64_t deadline = steadyMilliseconds() + kCallTimeoutMs;
    bool peerGone = false;
    if (!sendAll(message, kCallTimeoutMs, &peerGone)) {
        if (refusedBeforeSend(answer)) {
            return Exchange::Refused;
        }
        return peerGone ? Exchange::PeerGone : Exchange::Failed;
    }
    bool receivedAny = false;
    while (true) {
        wire::Message received;
        const auto status = m_input.next(&received);
        if (status == wire::MessageAssembler::Status::Malformed) {
            return Exchange::Malformed;
        }
        if (status == wire::MessageAssembler::Status::Ready) {
            if (received.op == static_cast<uint16_t>(wire::Op::ConnectionRefused)) {
                *answer = std::move(received.payload);
                return answer->size() == sizeof(uint32_t) ? Exchange::Refused : Exchange::Malformed;
            }
            if (m_unanswered > 0) {
                // The late answer of a request that timed out.
                --m_unanswered;
                continue;
            }
            // One answer to one request, nothing more.
            if (received.op != op || received.payload.size() < sizeof(uint32_t) ||
                m_input.buffered() > 0) {
                return Exchange::Malformed;
            }
            *answer = std::move(received.payload);
            return Exchange::Ok;
        }
        const int remaining = static_cast<int>(deadline - steadyMilliseconds());
        if (remaining <= 0) {
            ++m_unanswered;
            return Exchange::TimedOut;
        }
        const long n = receiveSome(remaining);
        if (n == 0) {
            const bool closedFirst = !receivedAny && m_input.buffered() == 0 && m_unanswered == 0;
            return closedFirst ? Exchange::PeerGone : Exchange::Failed;
        }
        if (n < 0 && errno != EAGAIN) {
            return errno == ECONNRESET && !receivedAny ? Exchange::PeerGone : Exchange::Failed;
        }
        receivedAny = receivedAny || n > 0;
    }
}

bool SocketManagerLink::refusedBeforeSend(std::vector<uint8_t>* answer) {
    wire::Message received;
    if (receiveSome(0) <= 0 || m_input.next(&received) != wire::MessageAssembler::Status::Ready ||
        received.op != static_cast<uint16_t>(wire::Op::ConnectionRefused) ||
        received.payload.size() != sizeof(uint32_t)) {
        return false;
    }
    *answer = std::move(received.payload);
    return true;
}

TLinError SocketManagerLink::roundTrip(uint16_t op, const std::vector<uint8_t>& message,
                                       std::vector<uint8_t>* answer) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = m_fd >= 0;
        if (!reused && !connectToManager()) {
            return LinErrServiceUnavailable;
        }
        std::vector<uint8_t> payload;
        switch (exchange(op, message, &payload)) {
        case Exchange::Ok: {
            wire::PayloadReader reader(payload);
            const TLinError result = reader.u32();
            answer->assign(payload.begin() + sizeof(uint32_t), payload.end());
            return result;
        }
        case Exchange::TimedOut:
            // The connection stays: the probe takes the late answer from it.
            becomeUnresponsive();
            return LinErrServiceUnavailable;
        case Exchange::Malformed:
            closeConnection();
            return LinErrProtocol;
        case Exchange::Refused: {
            // The manager runs but will not serve this connection: say why.
            closeConnection();
            wire::PayloadReader reader(payload);
            const TLinError result = reader.u32();
            return result == LinErrOk ? TLinError(LinErrProtocol) : result;
        }
        case Exchange::PeerGone:
            // A connection kept from before a manager restart fails at once;
            // one fresh attempt tells a restarted manager from a missing one.
            closeConnection();
            if (reused) {
                continue;
            }
            return LinErrServiceUnavailable;
        case Exchange::Failed:
            closeConnection();
            return LinErrServiceUnavailable;
        }
    }
    return LinErrServiceUnavailable;
}

TLinError SocketManagerLink::call(wire::Op op, const std::vector<uint8_t>& request,
                                  std::vector<uint8_t>* answer) {
    if (m_unresponsive.load(std::memory_order_acquire)) {
        return LinErrServiceUnavailable;
    }
    const auto opCode = static_cast<uint16_t>(op);
    const std::vector<uint8_t> message = wire::encodeMessage(opCode, request);
    std::lock_guard lock(m_mutex);
    if (m_unresponsive.load(std::memory_order_acquire)) {
        return LinErrServiceUnavailable;
    }
    if (!m_haveSnapshot.load(std::memory_order_relaxed) && (m_fd < 0 || !m_snapshotRefused)) {
        takeSnapshot();
        if (m_unresponsive.load(std::memory_order_acquire)) {
            return LinErrServiceUnavailable;
        }
    }
    if (!isQuery(op)) {
        // Whatever this request changes, the next query sees in a fresh copy.
        m_copyTakenUs.store(0, std::memory_order_relaxed);
    }
    return roundTrip(opCode, message, answer);
}

void SocketManagerLink::closeReceivedDescriptors() {
    closeDescriptor(m_receivedFd);
    closeDescriptor(m_receivedSecondFd);
}

// ---- Receive queues ----

TLinError SocketManagerLink::openReceiveQueue(TClientHandle client, ReceiveQueueDescriptors* out) {
    if (m_unresponsive.load(std::memory_order_acquire)) {
        return LinErrServiceUnavailable;
    }
    const auto opCode = static_cast<uint16_t>(wire::Op::OpenReceiveQueue);
    std::vector<uint8_t> request;
    wire::PayloadWriter(request).u8(client);
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        return LinErrServiceUnavailable; // the client cannot be of this connection
    }
    closeReceivedDescriptors();
    std::vector<uint8_t> answer;
    const TLinError result = roundTrip(opCode, wire::encodeMessage(opCode, request), &answer);
    const int memory = std::exchange(m_receivedFd, -1);
    const int wakeUp = std::exchange(m_receivedSecondFd, -1);
    const int watch = m_fd >= 0 ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (result != LinErrOk || memory < 0 || wakeUp < 0 || watch < 0 || !answer.empty()) {
        for (int fd : {memory, wakeUp, watch}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return result != LinErrOk ? result : TLinError(LinErrProtocol);
    }
    *out = ReceiveQueueDescriptors{memory, wakeUp, watch, m_generation.load()};
    return LinErrOk;
}

std::optional<TLinError> SocketManagerLink::managerAlive() {
    return readSnapshot([](const SnapshotReader&) { return TLinError(LinErrOk); }, false);
}

// ---- The snapshot ----

void SocketManagerLink::takeSnapshot() {
    const auto opCode = static_cast<uint16_t>(wire::Op::OpenSnapshot);
    std::vector<uint8_t> answer;
    closeReceivedDescriptors();
    const TLinError result = roundTrip(opCode, wire::encodeMessage(opCode, {}), &answer);
    int fd = m_receivedFd;
    m_receivedFd = -1;
    closeReceivedDescriptors();
    if (result == LinErrServiceUnavailable || m_fd < 0) {
        closeDescriptor(fd);
        return; // not reached: ask again next time
    }
    std::unique_ptr<SnapshotReader> reader =
        result == LinErrOk && fd >= 0 ? SnapshotReader::attach(fd) : nullptr;
    if (result != LinErrOk) {
        closeDescriptor(fd);
    }
    if (!reader) {
        // No mapping on this connection (the descriptor does not come
        // through a forwarded socket, or the manager cannot share it now):
        // copies of the snapshot, if the manager sends sound ones, else
        // every call over the socket.
        m_copyMode.store(true, std::memory_order_release);
        fetchCopy();
        return;
    }
    const int watch = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (watch < 0) {
        m_snapshotRefused = true;
        return;
    }
    std::lock_guard lock(m_snapshotLock);
    m_snapshot = std::move(reader);
    m_watchFd = watch;
    m_lastHangupCheckUs = 0;
    m_haveSnapshot.store(true, std::memory_order_release);
}

void SocketManagerLink::dropSnapshot() {
    std::lock_guard lock(m_snapshotLock);
    m_copyMode.store(false, std::memory_order_release);
    m_haveSnapshot.store(false, std::memory_order_release);
    m_snapshot.reset();
    closeDescriptor(m_watchFd);
}

void SocketManagerLink::refreshCopy(bool force) {
    const auto fresh = [this] {
        const uint64_t taken = m_copyTakenUs.load(std::memory_order_relaxed);
        return taken != 0 && coarseMicroseconds() - taken < kCopyMaxAgeUs &&
               m_haveSnapshot.load(std::memory_order_acquire);
    };
    if (!force && fresh()) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (!m_copyMode.load(std::memory_order_acquire) ||
        m_unresponsive.load(std::memory_order_acquire) || (!force && fresh())) {
        return; // another thread got there first, or the connection changed
    }
    fetchCopy();
}

// With m_mutex held. Any failure leaves no snapshot: the caller asks the
// socket, which tells a gone manager from one that only cannot copy.
void SocketManagerLink::fetchCopy() {
    const auto opCode = static_cast<uint16_t>(wire::Op::CopySnapshot);
    const uint64_t connection = m_connection;
    const uint64_t sentUs = monotonicMicroseconds();
    std::vector<uint8_t> answer;
    const TLinError result = roundTrip(opCode, wire::encodeMessage(opCode, {}), &answer);
    const uint64_t receivedUs = monotonicMicroseconds();
    std::unique_ptr<SnapshotReader> reader;
    if (result == LinErrOk && m_fd >= 0 && m_connection == connection) {
        // The manager's clock was read about halfway through the round trip.
        reader = SnapshotReader::fromCopy(answer.data(), answer.size(),
                                          sentUs + (receivedUs - sentUs) / 2);
    }
    if (!reader) {
        dropSnapshot();
        // A manager that answered but sent no sound copy is asked per call.
        m_snapshotRefused = m_fd >= 0 && result != LinErrServiceUnavailable;
        return;
    }
    std::lock_guard lock(m_snapshotLock);
    m_snapshot = std::move(reader);
    m_copyTakenUs.store(coarseMicroseconds() | 1, std::memory_order_relaxed);
    m_haveSnapshot.store(true, std::memory_order_release);
}

// A manager that exited or crashed closed its end of the connection. Polling
// it is a system call, so it happens at most every few milliseconds, and on
// every service check (LIN_GetVersion).
bool SocketManagerLink::managerHungUp(uint64_t nowUs, bool force) {
    if (!force && nowUs >= m_lastHangupCheckUs &&
        nowUs - m_lastHangupCheckUs < kHangupCheckIntervalUs) {
        return false;
    }
    m_lastHangupCheckUs = nowUs;
    pollfd entry{m_watchFd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

SocketManagerLink::ManagerState SocketManagerLink::checkManager(bool serviceCheck) {
    if (m_snapshot->isCopy()) {
        return ManagerState::Alive; // it just came from the manager
    }
    const uint64_t now = coarseMicroseconds();
    const auto liveness = m_snapshot->liveness(now, kStaleHeartbeatUs);
    if (liveness == SnapshotReader::Liveness::Serving && !managerHungUp(now, serviceCheck)) {
        return ManagerState::Alive;
    }
    m_haveSnapshot.store(false, std::memory_order_release);
    m_snapshot.reset();
    closeDescriptor(m_watchFd);
    if (liveness == SnapshotReader::Liveness::Stale) {
        // Hung or stopped: do not let the caller find out by waiting.
        becomeUnresponsive();
        return ManagerState::Unresponsive;
    }
    return ManagerState::Gone;
}

// ---- The probe of an unresponsive manager ----

void SocketManagerLink::becomeUnresponsive() {
    std::lock_guard lock(m_probeMutex);
    if (m_stopping) {
        return;
    }
    m_unresponsive.store(true, std::memory_order_release);
    if (m_probe && m_probe->joinable()) {
        return; // already probing
    }
    try {
        m_probe = std::make_unique<std::thread>(&SocketManagerLink::probeLoop, this);
    } catch (...) {
        m_unresponsive.store(false, std::memory_order_release); // no probe: wait per call
    }
}

void SocketManagerLink::probeLoop() {
    while (true) {
        {
            std::unique_lock lock(m_probeMutex);
            m_probeWake.wait_for(lock, std::chrono::milliseconds(kProbeIntervalMs),
                                 [this] { return m_stopping; });
            if (m_stopping) {
                return;
            }
        }
        bool answered;
        {
            std::lock_guard lock(m_mutex);
            answered = probeOnce();
        }
        if (answered) {
            std::lock_guard lock(m_probeMutex);
            m_unresponsive.store(false, std::memory_order_release);
            m_probe->detach(); // ends with this function; the next probe gets a new thread
            return;
        }
    }
}

// One look at the manager (m_mutex held). True when it answered everything
// due on the connection, or when nothing listens any more (calls then fail
// fast by themselves).
bool SocketManagerLink::probeOnce() {
    if (m_fd < 0 && !connectToManager()) {
        return true;
    }
    if (!m_probeSent) {
        const auto ping = wire::encodeMessage(static_cast<uint16_t>(wire::Op::GetVersion), {});
        bool peerGone = false;
        if (!sendAll(ping, kProbeIntervalMs, &peerGone)) {
            closeConnection();
            return false;
        }
        ++m_unanswered;
        m_probeSent = true;
    }
    while (true) {
        wire::Message received;
        const auto status = m_input.next(&received);
        if (status == wire::MessageAssembler::Status::Malformed) {
            closeConnection();
            return false;
        }
        if (status == wire::MessageAssembler::Status::Ready) {
            closeReceivedDescriptors();
            if (m_unanswered > 0 && --m_unanswered == 0) {
                m_probeSent = false;
                return true;
            }
            continue;
        }
        const long n = receiveSome(0);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            closeConnection(); // died while hung; the next look reconnects
            return false;
        }
        if (n < 0) {
            return false;
        }
    }
}

void SocketManagerLink::stopProbe() {
    std::unique_ptr<std::thread> probe;
    {
        std::lock_guard lock(m_probeMutex);
        m_stopping = true;
        probe = std::move(m_probe);
    }
    m_probeWake.notify_all();
    if (probe && probe->joinable()) {
        probe->join();
    }
}

// ---- fork ----

// The locks are taken around fork so the child never inherits one held by a
// thread that does not exist there; the child then starts without a
// connection, snapshot or probe of its own.
void SocketManagerLink::prepareFork() {
    if (g_link) {
        g_link->m_mutex.lock();
        g_link->m_snapshotLock.lock();
        g_link->m_probeMutex.lock();
    }
}

void SocketManagerLink::parentAfterFork() {
    if (g_link) {
        g_link->m_probeMutex.unlock();
        g_link->m_snapshotLock.unlock();
        g_link->m_mutex.unlock();
    }
}

void SocketManagerLink::childAfterFork() {
    if (g_link) {
        g_link->m_probeMutex.unlock();
        g_link->m_snapshotLock.unlock();
        g_link->m_mutex.unlock();
        g_link->resetInChild();
    }
}

void SocketManagerLink::resetInChild() {
    // The parent's probe thread does not exist here: forget it without joining.
    (void)m_probe.release();
    m_unresponsive.store(false);
    closeConnection();
}

SocketManagerLink& managerLink() {
    static SocketManagerLink link;
    return link;
}

} // namespace vorn
