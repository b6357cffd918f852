#include "linapi/ManagerLink.h"

#include "linapi/SocketPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace vorn {
namespace {

SocketManagerLink* g_link = nullptr; // the process's link, for the fork handlers

// Answers that bring descriptors. The manager attaches descriptors to one answer at a time,
// and one that nobody waits for any more must not leave its descriptors to the next.
bool answerCarriesDescriptors(uint16_t op) {
    return op == static_cast<uint16_t>(wire::Op::OpenSnapshot) ||
           op == static_cast<uint16_t>(wire::Op::OpenReceiveQueue) ||
           op == static_cast<uint16_t>(wire::Op::OpenChangeEvent);
}

int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int remainingMs(int64_t deadlineMs) {
    const int64_t left = deadlineMs - steadyMilliseconds();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

// Whoever listens on the path must run as this user or as root. In a shared
// folder such as /tmp another user could otherwise put up a socket of their
// own and read every name and frame the application sends. The system-wide
// manager runs as a system user of its own: only root can make its folder in
// /run, so the folder's owner is the user root chose for it.
bool trustedManager(int fd, pid_t* pid, const std::string& path) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    *pid = peer.pid;
    if (peer.uid == ::geteuid() || peer.uid == 0) {
        return true;
    }
    struct stat run {}, folder {};
    return path == kSystemManagerSocketPath && ::lstat("/run", &run) == 0 &&
           S_ISDIR(run.st_mode) && run.st_uid == 0 && (run.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           ::lstat(kSystemManagerFolder, &folder) == 0 && S_ISDIR(folder.st_mode) &&
           folder.st_uid == peer.uid;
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

uint32_t timeoutFromEnvironment() {
    const char* text = std::getenv("VORN_CALL_TIMEOUT_MS");
    if (!text || !*text) {
        return SocketManagerLink::kDefaultCallTimeoutMs;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    const bool valid = errno == 0 && *end == '\0' && value >= 1 &&
                       value <= SocketManagerLink::kMaxCallTimeoutMs;
    return valid ? static_cast<uint32_t>(value) : SocketManagerLink::kDefaultCallTimeoutMs;
}

} // namespace

SocketManagerLink::SocketManagerLink() : m_timeoutMs(timeoutFromEnvironment()) {
    if (!g_link) {
        g_link = this;
        pthread_atfork(prepareFork, parentAfterFork, childAfterFork);
    }
}

SocketManagerLink::~SocketManagerLink() {
    std::lock_guard lock(m_mutex);
    closeConnection();
    if (g_link == this) {
        g_link = nullptr;
    }
}

bool SocketManagerLink::setCallTimeout(uint32_t milliseconds) {
    if (milliseconds > kMaxCallTimeoutMs) {
        return false;
    }
    m_timeoutMs.store(milliseconds == 0 ? timeoutFromEnvironment() : milliseconds,
                      std::memory_order_relaxed);
    return true;
}

uint64_t SocketManagerLink::coarseMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

uint64_t SocketManagerLink::exactMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

void SocketManagerLink::closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// ---- The connection ----

TLinError SocketManagerLink::connectToManager(int64_t deadlineMs) {
    const std::string path = managerSocketPath();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return LinErrServiceUnavailable;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return LinErrServiceUnavailable;
    }
    // A live manager whose backlog is full (stopped, or busy accepting) is
    // waited for like an answer: the connect blocks up to the deadline.
    const int wait = std::max(remainingMs(deadlineMs), 1);
    const timeval limit{wait / 1000, (wait % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int connected;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR && remainingMs(deadlineMs) > 0);
    if (connected != 0) {
        const bool busy = errno == EAGAIN || errno == EINPROGRESS || errno == EINTR;
        ::close(fd);
        return busy ? TLinError(LinErrServiceTimeout) : TLinError(LinErrServiceUnavailable);
    }
    pid_t pid = 0;
    if (!trustedManager(fd, &pid, path) || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        return LinErrServiceUnavailable;
    }
    m_fd = fd;
    // Watched with the socket, so a manager that dies is noticed at once even
    // where something else still holds its end. Without it (an old kernel, a
    // manager in another pid namespace) the socket alone tells.
    m_pidFd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    m_input = wire::MessageAssembler(true);
    m_output.clear();
    m_pending.clear();
    m_snapshotRefused = false;
    ++m_connection;
    updateOldestUnanswered();
    return LinErrOk;
}

// A manager known to be gone, or to answer nonsense, is tried again about once a second, for
// every caller: a window polling a hundred values, or a loop of an application, costs it one
// connection a second instead of one per call. A manager that is only slow never pauses them
// (a timeout keeps the connection). Another socket path (a test's next manager) starts afresh.
bool SocketManagerLink::reconnectPaused() {
    if (m_reconnectNotBeforeMs == 0) {
        return false;
    }
    if (steadyMilliseconds() >= m_reconnectNotBeforeMs || managerSocketPath() != m_pausedPath) {
        m_reconnectNotBeforeMs = 0;
        return false;
    }
    return true;
}

void SocketManagerLink::pauseReconnects() {
    m_reconnectNotBeforeMs = steadyMilliseconds() + kReconnectPauseMs;
    m_pausedPath = managerSocketPath();
}

void SocketManagerLink::closeConnection(bool endForProcess) {
    if (endForProcess && m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
    }
    closeDescriptor(m_fd);
    closeDescriptor(m_pidFd);
    closeReceivedDescriptors();
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    m_input = wire::MessageAssembler(true);
    m_output.clear();
    m_pending.clear();
    m_snapshotRefused = false;
    updateOldestUnanswered();
    dropSnapshot();
}

void SocketManagerLink::updateOldestUnanswered() {
    m_oldestUnansweredUs.store(m_pending.empty() ? 0 : m_pending.front().sentUs,
                               std::memory_order_relaxed);
}

void SocketManagerLink::queueRequest(uint16_t op, const std::vector<uint8_t>& message,
                                     Expect expect) {
    m_output.insert(m_output.end(), message.begin(), message.end());
    m_pending.push_back({op, expect, exactMicroseconds()});
    updateOldestUnanswered();
}

bool SocketManagerLink::managerProcessEnded() const {
    if (m_pidFd < 0) {
        return false;
    }
    pollfd entry{m_pidFd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

// Sends what the socket takes until m_output is empty or the deadline
// passes. *broken: the connection failed (as opposed to the time running out).
bool SocketManagerLink::flushOutput(int64_t deadlineMs, bool* broken) {
    size_t sent = 0;
    bool done = true;
    while (sent < m_output.size()) {
        const ssize_t n = ::send(m_fd, m_output.data() + sent, m_output.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (managerProcessEnded()) {
                *broken = true;
                done = false;
                break;
            }
            pollfd entries[2] = {{m_fd, POLLOUT, 0}, {m_pidFd, POLLIN, 0}};
            const int ready = ::poll(entries, m_pidFd >= 0 ? 2 : 1, remainingMs(deadlineMs));
            if (ready > 0 || (ready < 0 && errno == EINTR)) {
                continue;
            }
            done = false;
            break;
        }
        *broken = true;
        done = false;
        break;
    }
    m_output.erase(m_output.begin(), m_output.begin() + static_cast<ptrdiff_t>(sent));
    return done;
}

// The request that timed out in the socket: when none of it went out it is
// forgotten (it will never be carried out); a part that went out must be
// completed by a later call, and its answer dropped.
void SocketManagerLink::withdrawUnsent(size_t messageSize) {
    if (m_output.size() >= messageSize && !m_pending.empty()) {
        m_output.resize(m_output.size() - messageSize);
        m_pending.pop_back();
        updateOldestUnanswered();
        return;
    }
    abandonAnswer();
}

void SocketManagerLink::abandonAnswer() {
    for (Pending& pending : m_pending) {
        if (pending.expect == Expect::Answer) {
            pending.expect = Expect::Abandoned;
        }
    }
}

long SocketManagerLink::receiveSome() {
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

SocketManagerLink::Exchange SocketManagerLink::waitAndRead(int64_t deadlineMs, short events) {
    while (true) {
        pollfd entries[2] = {{m_fd, short(events | POLLRDHUP), 0}, {m_pidFd, POLLIN, 0}};
        const int ready = ::poll(entries, m_pidFd >= 0 ? 2 : 1, remainingMs(deadlineMs));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return Exchange::TimedOut;
        }
        if (entries[0].revents != 0) {
            const long n = receiveSome();
            if (n > 0) {
                return Exchange::Ok;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                continue;
            }
            return Exchange::Closed;
        }
        // The process ended: what it sent before is still taken.
        while (receiveSome() > 0) {
        }
        return Exchange::Gone;
    }
}

// Takes the answers that arrived, in request order. *answered when the
// caller's own answer is among them (left in *answer).
SocketManagerLink::Exchange SocketManagerLink::takeAnswers(std::vector<uint8_t>* answer,
                                                           bool* answered) {
    while (true) {
        wire::Message received;
        const auto status = m_input.next(&received);
        if (status == wire::MessageAssembler::Status::NeedMore) {
            return Exchange::Ok;
        }
        if (status == wire::MessageAssembler::Status::Ready &&
            received.op == static_cast<uint16_t>(wire::Op::ConnectionRefused)) {
            // The manager runs but will not serve this connection; the reason follows.
            if (received.payload.size() != sizeof(uint32_t)) {
                return Exchange::Malformed;
            }
            if (answer) {
                *answer = std::move(received.payload);
            }
            return Exchange::Refused;
        }
        // An answer nobody asked for, or to another request, cannot be placed.
        if (status == wire::MessageAssembler::Status::Malformed || m_pending.empty() ||
            received.op != m_pending.front().op) {
            return Exchange::Malformed;
        }
        const Pending pending = m_pending.front();
        m_pending.pop_front();
        updateOldestUnanswered();
        switch (pending.expect) {
        case Expect::Abandoned:
            if (answerCarriesDescriptors(pending.op)) {
                closeReceivedDescriptors();
            }
            continue;
        case Expect::Snapshot:
            acceptSnapshot(received);
            continue;
        case Expect::Answer:
            if (received.payload.size() < sizeof(uint32_t) || !answer ||
                (m_pending.empty() && m_input.buffered() > 0)) {
                return Exchange::Malformed;
            }
            *answer = std::move(received.payload);
            *answered = true;
            return Exchange::Ok;
        }
    }
}

SocketManagerLink::Exchange SocketManagerLink::exchange(uint16_t op,
                                                        const std::vector<uint8_t>& message,
                                                        std::vector<uint8_t>* answer,
                                                        int64_t deadlineMs) {
    queueRequest(op, message, Expect::Answer);
    bool broken = false;
    if (!flushOutput(deadlineMs, &broken)) {
        if (broken) {
            // A refusal may be waiting to be read: it says why.
            bool answered = false;
            while (receiveSome() > 0) {
            }
            if (takeAnswers(answer, &answered) == Exchange::Refused) {
                return Exchange::Refused;
            }
            return managerProcessEnded() ? Exchange::Gone : Exchange::Closed;
        }
        withdrawUnsent(message.size());
        return Exchange::TimedOut;
    }
    std::optional<Exchange> ended;
    while (true) {
        bool answered = false;
        const Exchange taken = takeAnswers(answer, &answered);
        if (taken != Exchange::Ok || answered) {
            return taken;
        }
        if (ended) {
            return *ended;
        }
        const Exchange read = waitAndRead(deadlineMs, POLLIN);
        if (read == Exchange::TimedOut) {
            abandonAnswer();
            return read;
        }
        if (read != Exchange::Ok) {
            ended = read; // but first look at what came before the end
        }
    }
}

TLinError SocketManagerLink::roundTrip(uint16_t op, const std::vector<uint8_t>& message,
                                       std::vector<uint8_t>* answer, int64_t deadlineMs) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = m_fd >= 0;
        if (!reused) {
            if (reconnectPaused()) {
                return LinErrServiceUnavailable;
            }
            const TLinError connected = connectToManager(deadlineMs);
            if (connected != LinErrOk) {
                if (connected == LinErrServiceUnavailable) {
                    pauseReconnects();
                }
                return connected;
            }
        }
        const auto snapshotOp = static_cast<uint16_t>(wire::Op::OpenSnapshot);
        // Asked in the same write as the call, so it costs no round trip of its own; not beside
        // a call whose answer brings descriptors too, which the manager would refuse while the
        // snapshot's are unread: the next call asks for it then.
        const bool snapshotAsked = std::any_of(m_pending.begin(), m_pending.end(),
                                               [](const Pending& p) {
                                                   return p.expect == Expect::Snapshot;
                                               });
        if (!m_haveSnapshot.load(std::memory_order_relaxed) && !m_snapshotRefused &&
            !m_copyMode.load(std::memory_order_relaxed) && !snapshotAsked &&
            !answerCarriesDescriptors(op)) {
            queueRequest(snapshotOp, wire::encodeMessage(snapshotOp, {}), Expect::Snapshot);
        }
        std::vector<uint8_t> payload;
        switch (exchange(op, message, &payload, deadlineMs)) {
        case Exchange::Ok: {
            wire::PayloadReader reader(payload);
            const TLinError result = reader.u32();
            answer->assign(payload.begin() + sizeof(uint32_t), payload.end());
            return result;
        }
        case Exchange::TimedOut:
            return LinErrServiceTimeout;
        case Exchange::Malformed:
            // Its next answers are no better: until the pause is over the manager counts as
            // not answering (1002), and nobody reconnects to it a thousand times a second.
            closeConnection();
            pauseReconnects();
            return LinErrProtocol;
        case Exchange::Refused: {
            closeConnection();
            wire::PayloadReader reader(payload);
            const TLinError result = reader.u32();
            return result == LinErrOk ? TLinError(LinErrProtocol) : result;
        }
        case Exchange::Gone:
            closeConnection();
            pauseReconnects();
            return LinErrServiceUnavailable;
        case Exchange::Closed:
            // A live manager closed a connection kept from before (it removed
            // the process's last client, or restarted): one fresh attempt.
            closeConnection();
            if (reused) {
                continue;
            }
            pauseReconnects();
            return LinErrServiceUnavailable;
        }
    }
    return LinErrServiceUnavailable;
}

TLinError SocketManagerLink::call(wire::Op op, const std::vector<uint8_t>& request,
                                  std::vector<uint8_t>* answer) {
    const ConnectionTurn turn = takeConnection();
    if (!turn.lock) {
        return LinErrServiceTimeout;
    }
    if (!isQuery(op)) {
        // Whatever this request changes, the next query sees in a fresh copy.
        m_copyTakenUs.store(0, std::memory_order_relaxed);
    }
    const auto opCode = static_cast<uint16_t>(op);
    return roundTrip(opCode, wire::encodeMessage(opCode, request), answer, turn.deadlineMs);
}

// Another thread's call may hold the connection as long as its own timeout;
// this call's timeout counts from now all the same, the wait for the lock
// included.
SocketManagerLink::ConnectionTurn SocketManagerLink::takeConnection() {
    const uint32_t timeout = callTimeout();
    ConnectionTurn turn{std::unique_lock(m_mutex, std::defer_lock),
                        steadyMilliseconds() + timeout};
    (void)turn.lock.try_lock_for(std::chrono::milliseconds(timeout));
    return turn;
}

uint32_t SocketManagerLink::silenceMs() {
    const uint64_t now = exactMicroseconds();
    if (m_haveSnapshot.load(std::memory_order_acquire)) {
        std::lock_guard lock(m_snapshotLock);
        if (m_snapshot) {
            return static_cast<uint32_t>(
                std::min<uint64_t>(m_snapshot->heartbeatAgeUs(now) / 1000, UINT32_MAX));
        }
    }
    if (m_oldestUnansweredUs.load(std::memory_order_relaxed) != 0) {
        // Late answers nobody waits for any more are only taken by the next
        // call; take them now, if nobody is using the connection.
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock() && m_fd >= 0) {
            bool answered = false;
            const Exchange read = waitAndRead(0, POLLIN);
            if (takeAnswers(nullptr, &answered) != Exchange::Ok ||
                (read != Exchange::Ok && read != Exchange::TimedOut)) {
                closeConnection();
            }
        }
    }
    const uint64_t oldest = m_oldestUnansweredUs.load(std::memory_order_relaxed);
    return oldest == 0 || oldest > now
               ? 0
               : static_cast<uint32_t>(std::min<uint64_t>((now - oldest) / 1000, UINT32_MAX));
}

void SocketManagerLink::closeReceivedDescriptors() {
    closeDescriptor(m_receivedFd);
    closeDescriptor(m_receivedSecondFd);
}

// ---- Receive queues ----

// A request whose answer carries `wanted` descriptors (1 or 2), taken with a
// duplicate of the connection (to notice the manager going away): out[0..wanted-1]
// and out[wanted], all the caller's on success. existingOnly: only over a
// connection already open (what is asked for belongs to it).
TLinError SocketManagerLink::requestDescriptors(wire::Op op, const std::vector<uint8_t>& request,
                                                bool existingOnly, size_t wanted,
                                                std::array<int, 3>* out, uint64_t* generation) {
    const auto opCode = static_cast<uint16_t>(op);
    const ConnectionTurn turn = takeConnection();
    if (!turn.lock) {
        return LinErrServiceTimeout;
    }
    if (!takeLateDescriptorAnswers(turn.deadlineMs)) {
        return LinErrServiceTimeout;
    }
    if (existingOnly && m_fd < 0) {
        return LinErrServiceUnavailable;
    }
    closeReceivedDescriptors();
    std::vector<uint8_t> answer;
    const TLinError result =
        roundTrip(opCode, wire::encodeMessage(opCode, request), &answer, turn.deadlineMs);
    std::array<int, 3> fds{std::exchange(m_receivedFd, -1), std::exchange(m_receivedSecondFd, -1),
                           -1};
    if (wanted == 1) {
        closeDescriptor(fds[1]);
        fds[1] = -1;
    }
    fds[wanted] = m_fd >= 0 ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
    const bool complete = std::all_of(fds.begin(), fds.begin() + wanted + 1,
                                      [](int fd) { return fd >= 0; });
    if (result != LinErrOk || !complete || !answer.empty()) {
        for (int fd : fds) {
            closeDescriptor(fd);
        }
        // A sound answer without its descriptors came through a socket that
        // does not pass them (a forwarded one): nothing to share here.
        if (result == LinErrOk && answer.empty()) {
            return LinErrIllegalParameter;
        }
        return result != LinErrOk ? result : TLinError(LinErrProtocol);
    }
    *out = fds;
    *generation = m_generation.load();
    return LinErrOk;
}

// The manager attaches descriptors to one answer at a time: while an earlier such answer is
// on its way (a call's that timed out, the snapshot's), a new request would be answered
// without them, as if they could not pass here. So those answers are taken first. False when
// they did not come before the deadline; a connection that ended meanwhile is closed.
bool SocketManagerLink::takeLateDescriptorAnswers(int64_t deadlineMs) {
    const auto awaited = [this] {
        return std::any_of(m_pending.begin(), m_pending.end(),
                           [](const Pending& p) { return answerCarriesDescriptors(p.op); });
    };
    while (m_fd >= 0 && awaited()) {
        bool answered = false;
        if (takeAnswers(nullptr, &answered) != Exchange::Ok) {
            closeConnection();
            break;
        }
        if (!awaited()) {
            break;
        }
        const Exchange read = waitAndRead(deadlineMs, POLLIN);
        if (read == Exchange::TimedOut) {
            return false;
        }
        if (read != Exchange::Ok) {
            takeAnswers(nullptr, &answered); // a snapshot that came before the end
            closeConnection();
        }
    }
    return true;
}

TLinError SocketManagerLink::openReceiveQueue(TClientHandle client, ReceiveQueueDescriptors* out) {
    std::vector<uint8_t> request;
    wire::PayloadWriter(request).u8(client);
    std::array<int, 3> fds{};
    uint64_t generation = 0;
    const TLinError result =
        requestDescriptors(wire::Op::OpenReceiveQueue, request, true, 2, &fds, &generation);
    if (result == LinErrOk) {
        *out = ReceiveQueueDescriptors{fds[0], fds[1], fds[2], generation};
    }
    return result;
}

TLinError SocketManagerLink::openChangeEvent(ChangeEventDescriptors* out) {
    std::array<int, 3> fds{};
    uint64_t generation = 0;
    const TLinError result =
        requestDescriptors(wire::Op::OpenChangeEvent, {}, false, 1, &fds, &generation);
    if (result == LinErrOk) {
        *out = ChangeEventDescriptors{fds[0], fds[1], generation};
    }
    return result;
}

std::optional<TLinError> SocketManagerLink::managerAlive() {
    return readSnapshot([](const SnapshotReader&) { return TLinError(LinErrOk); }, false);
}

// ---- fork ----

// The locks are taken around fork so the child never inherits one held by a
// thread that does not exist there; the child then starts without a
// connection or snapshot of its own.
void SocketManagerLink::prepareFork() {
    if (g_link) {
        g_link->m_mutex.lock();
        g_link->m_snapshotLock.lock();
    }
}

void SocketManagerLink::parentAfterFork() {
    if (g_link) {
        g_link->m_snapshotLock.unlock();
        g_link->m_mutex.unlock();
    }
}

void SocketManagerLink::childAfterFork() {
    if (g_link) {
        g_link->m_snapshotLock.unlock();
        g_link->m_mutex.unlock();
        g_link->resetInChild();
    }
}

void SocketManagerLink::resetInChild() {
    std::lock_guard lock(m_mutex);
    closeConnection(false);
}

SocketManagerLink& managerLink() {
    static SocketManagerLink link;
    return link;
}

} // namespace vorn
