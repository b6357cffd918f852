#include "manager/ManagerServer.h"
#include "manager/DescriptorPassing.h"
#include "manager/PeerAccess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn {
namespace {

constexpr long kTickNanoseconds = 5'000'000;
constexpr size_t kReadChunk = 16 * 1024;

bool makeAddress(const std::string& path, sockaddr_un* address) {
    *address = sockaddr_un{};
    if (path.empty() || path.size() >= sizeof address->sun_path) {
        return false;
    }
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when some process accepts connections on the path.
bool someoneListens(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool listening =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listening;
}

std::string errorText() {
    return std::strerror(errno);
}

// Bytes sent on a connection that its peer has not read yet. A descriptor
// passed with them stays in flight, charged to this process, until then.
bool peerHasUnreadData(int fd) {
    int unread = 0;
    return ::ioctl(fd, SIOCOUTQ, &unread) != 0 || unread > 0;
}

} // namespace

bool isPeerAllowed(uid_t peerUid, uid_t ownUid) {
    return peerUid == ownUid || peerUid == 0;
}

void logLine(const std::string& line, LogLevel level) {
    writeLogLine(level, line);
}

ManagerServer::ManagerServer(std::string socketPath, const std::vector<DeviceConfig>& hardware)
    : m_socketPath(std::move(socketPath)), m_log(writeLogLine),
      m_registry({}, [this](const std::string& line) { log(line); }),
      m_ports(m_registry, m_watchers, [this](const std::string& line) { log(line); }) {
    const uint64_t now = monotonicMicroseconds();
    for (const DeviceConfig& device : hardware) {
        if (device.backend != BackendKind::Simulated) {
            m_realDevices.push_back(device);
        } else if (m_registry.plugDevice(device, now) != LinErrOk) {
            log("device " + std::to_string(device.deviceNumber) + " could not be plugged",
                LogLevel::Warning);
        }
    }
    if (!m_snapshot.ok()) {
        logLine("no shared-memory snapshot; libraries get copies of it over the socket", LogLevel::Warning);
    }
    publish(now, true);
    m_snapshot.heartbeat(now);
}

void ManagerServer::log(const std::string& line, LogLevel level) {
    m_log.write(line, monotonicMicroseconds(), level);
}

ManagerServer::~ManagerServer() {
    for (const auto& [fd, connection] : m_connections) {
        ::close(fd);
    }
    for (int fd : {m_listenFd, m_epollFd, m_signalFd, m_timerFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (m_ownsSocketPath) {
        ::unlink(m_socketPath.c_str());
    }
}

bool ManagerServer::prepareSocketPath() {
    sockaddr_un address{};
    if (!makeAddress(m_socketPath, &address)) {
        logLine("socket path \"" + m_socketPath + "\" is empty or too long", LogLevel::Error);
        return false;
    }
    struct stat info {};
    if (::lstat(m_socketPath.c_str(), &info) != 0) {
        return true;
    }
    if (!S_ISSOCK(info.st_mode)) {
        logLine(m_socketPath + " exists and is not a socket; not touching it", LogLevel::Error);
        return false;
    }
    if (someoneListens(address)) {
        logLine("another manager already serves " + m_socketPath, LogLevel::Error);
        return false;
    }
    ::unlink(m_socketPath.c_str()); // left over from a manager that died
    return true;
}

bool ManagerServer::listen() {
    if (!prepareSocketPath()) {
        return false;
    }
    sockaddr_un address{};
    makeAddress(m_socketPath, &address);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        logLine("socket: " + errorText(), LogLevel::Error);
        return false;
    }
    // Created 0600 (0660 for a group) from the start: no window in which others could connect.
    const mode_t mode = m_accessGroup ? 0660 : 0600;
    const mode_t previousMask = ::umask(0777 & ~mode);
    const int bound =
        ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(previousMask);
    if (bound != 0) {
        logLine("bind " + m_socketPath + ": " + errorText(), LogLevel::Error);
        return false;
    }
    m_ownsSocketPath = true;
    if (m_accessGroup &&
        ::chown(m_socketPath.c_str(), static_cast<uid_t>(-1), *m_accessGroup) != 0) {
        logLine("cannot give " + m_socketPath + " to its group: " + errorText(), LogLevel::Error);
        return false;
    }
    ::chmod(m_socketPath.c_str(), mode);
    const size_t descriptors = raiseDescriptorLimit();
    const size_t reserve = ConnectionLimits::kReservedDescriptors;
    m_limits = ConnectionLimits(m_connectionsPerUser, m_connectionsPerProcess,
                                descriptors > 2 * reserve ? descriptors - reserve : descriptors / 2);
    if (::listen(m_listenFd, 64) != 0) {
        logLine("listen: " + errorText(), LogLevel::Error);
        return false;
    }
    return setUpEventSources();
}

bool ManagerServer::setUpEventSources() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    m_signalFd = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_signalFd < 0 || m_timerFd < 0 || m_epollFd < 0) {
        logLine("event sources: " + errorText(), LogLevel::Error);
        return false;
    }
    itimerspec period{};
    period.it_interval.tv_nsec = kTickNanoseconds;
    period.it_value.tv_nsec = kTickNanoseconds;
    timerfd_settime(m_timerFd, 0, &period, nullptr);
    for (int fd : {m_listenFd, m_signalFd, m_timerFd}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
            logLine("epoll_ctl: " + errorText(), LogLevel::Error);
            return false;
        }
    }
    // Real devices open their ports now that the loop can watch them.
    m_watchers.setEpollFd(m_epollFd);
    const uint64_t now = monotonicMicroseconds();
    for (const DeviceConfig& device : m_realDevices) {
        m_ports.add(device, now);
    }
    publish(now, true);
    return true;
}

int ManagerServer::run() {
    logLine("serving " + m_socketPath + " (at most " + std::to_string(m_limits.total()) +
                " connections, " + std::to_string(m_connectionsPerUser) + " per user, " +
                std::to_string(m_connectionsPerProcess) + " per process)",
            LogLevel::Notice);
    epoll_event events[64];
    while (true) {
        // While requests wait, only look for news and go on with the next turn.
        const int count = epoll_wait(m_epollFd, events, 64, m_ready.empty() ? -1 : 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            logLine("epoll_wait: " + errorText(), LogLevel::Error);
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_signalFd) {
                signalfd_siginfo info{};
                if (::read(m_signalFd, &info, sizeof info) == sizeof info) {
                    m_log.flush(UINT64_MAX);
                    logLine(std::string("stopping on ") + strsignal(int(info.ssi_signo)), LogLevel::Notice);
                    return 0;
                }
            } else if (fd == m_timerFd) {
                uint64_t expirations = 0;
                if (::read(m_timerFd, &expirations, sizeof expirations) > 0) {
                    onTick();
                }
            } else if (fd == m_listenFd) {
                acceptConnections();
            } else if (m_watchers.dispatch(fd, events[i].events)) {
                onBackendEvent();
            } else if (const auto it = m_connections.find(fd); it != m_connections.end()) {
                if (it->second.paused && (events[i].events & (EPOLLHUP | EPOLLERR))) {
                    closeConnection(fd, nullptr); // gone without taking its answers
                    continue;
                }
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                    readFrom(fd);
                }
                const auto open = m_connections.find(fd);
                if (open != m_connections.end() && (events[i].events & EPOLLOUT)) {
                    onWritable(fd, open->second);
                }
            }
        }
        serveWaitingConnections();
    }
}

// A port or a backend's timer had news: frames and errors reach the clients
// at once, not at the next tick.
void ManagerServer::onBackendEvent() {
    const uint64_t now = monotonicMicroseconds();
    m_registry.advance(now);
    publish(now);
    m_registry.wakeReaders();
}

void ManagerServer::onTick() {
    const uint64_t now = monotonicMicroseconds();
    m_ports.poll(now);
    m_registry.advance(now);
    // A woken reader that looks at the snapshot (an unplugged channel) finds it current.
    publish(now);
    m_registry.wakeReaders();
    m_snapshot.heartbeat(now);
    if (now - m_lastLogFlushUs >= 1'000'000) {
        m_log.flush(now);
        m_lastLogFlushUs = now;
    }
    if (m_acceptPaused) {
        setListening(true);
    }
}

// Out of descriptors, the pending connection stays in the backlog and the
// listening socket stays readable: without a pause the loop would spin. It
// tries again at the next tick.
void ManagerServer::pauseAccepting() {
    if (!m_acceptPaused) {
        log("out of file descriptors; not accepting connections for now", LogLevel::Warning);
    }
    setListening(false);
}

void ManagerServer::setListening(bool on) {
    epoll_event event{};
    event.events = on ? EPOLLIN : 0u;
    event.data.fd = m_listenFd;
    epoll_ctl(m_epollFd, EPOLL_CTL_MOD, m_listenFd, &event);
    m_acceptPaused = !on;
}

void ManagerServer::acceptConnections() {
    while (true) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                pauseAccepting();
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                log("accept: " + errorText(), LogLevel::Warning);
            }
            return;
        }
        if (!admit(fd)) {
            ::close(fd);
        }
    }
}

// A peer over its limit is told so in one message before its connection
// closes: a fresh socket always takes it, and the library turns it into
// LinErrTooManyConnections instead of waiting for an answer that never comes.
bool ManagerServer::admit(int fd) {
    const std::optional<PeerCredentials> peer = readPeerCredentials(fd);
    if (!peer || !isPeerAllowed(*peer, ::geteuid(), m_accessGroup)) {
        log("refused a connection from uid " +
                (peer ? std::to_string(peer->uid) : std::string("?")),
            LogLevel::Warning);
        return false;
    }
    const std::string refusal = m_limits.admit(peer->uid, peer->pid);
    if (!refusal.empty()) {
        log("refused a connection from uid " + std::to_string(peer->uid) + " pid " +
                std::to_string(peer->pid) + ": " + refusal + " already",
            LogLevel::Warning);
        std::vector<uint8_t> payload;
        wire::PayloadWriter(payload).u32(LinErrTooManyConnections);
        const auto message =
            wire::encodeMessage(static_cast<uint16_t>(wire::Op::ConnectionRefused), payload);
        (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return false;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        m_limits.release(peer->uid, peer->pid);
        return false;
    }
    Connection& connection = m_connections[fd];
    connection.id = m_nextConnectionId++;
    connection.events = EPOLLIN;
    connection.uid = peer->uid;
    connection.pid = peer->pid;
    return true;
}

// Reads once, and only when the connection has no requests waiting: its input
// then holds at most one message plus one read. The poll is level-triggered and
// reports the connection again while bytes remain.
void ManagerServer::readFrom(int fd) {
    auto it = m_connections.find(fd);
    if (it == m_connections.end() || it->second.queued || it->second.paused) {
        return;
    }
    uint8_t buffer[kReadChunk];
    ssize_t n;
    do {
        n = ::recv(fd, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        it->second.input.append(buffer, static_cast<size_t>(n));
        queueIfWaiting(fd, it->second);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        closeConnection(fd, nullptr);
    }
}

void ManagerServer::queueIfWaiting(int fd, Connection& connection) {
    if (!connection.queued && connection.input.buffered() >= wire::kHeaderSize) {
        connection.queued = true;
        m_ready.emplace_back(fd, connection.id);
    }
}

// One turn: every connection that was waiting when it began gets its share.
void ManagerServer::serveWaitingConnections() {
    for (size_t turns = m_ready.size(); turns > 0; --turns) {
        const auto [fd, id] = m_ready.front();
        m_ready.pop_front();
        const auto it = m_connections.find(fd);
        if (it == m_connections.end() || it->second.id != id) {
            continue; // closed meanwhile
        }
        Connection& connection = it->second;
        connection.queued = false;
        if (serve(fd, connection) == Served::MoreWaiting) {
            connection.queued = true;
            m_ready.emplace_back(fd, id);
        }
    }
}

// Answers up to kRequestsPerTurn waiting requests and sends what the socket takes.
ManagerServer::Served ManagerServer::serve(int fd, Connection& connection) {
    const ConnectionId id = connection.id;
    wire::Message message;
    Served served = Served::MoreWaiting;
    for (int handled = 0; handled < kRequestsPerTurn; ++handled) {
        if (connection.output.size() >= kOutputPauseBytes) {
            served = Served::Paused;
            break;
        }
        const auto status = connection.input.next(&message);
        if (status == wire::MessageAssembler::Status::NeedMore) {
            served = Served::Idle;
            break;
        }
        if (status == wire::MessageAssembler::Status::Malformed) {
            closeAfterAnswers(fd, connection, "malformed message header");
            return Served::Closed;
        }
        if (message.op == static_cast<uint16_t>(wire::Op::OpenSnapshot)) {
            if (!answerSnapshotRequest(fd, connection, message)) {
                return Served::Closed;
            }
            continue;
        }
        if (message.op == static_cast<uint16_t>(wire::Op::OpenReceiveQueue)) {
            if (!answerReceiveQueueRequest(fd, connection, message)) {
                return Served::Closed;
            }
            continue;
        }
        if (message.op == static_cast<uint16_t>(wire::Op::OpenChangeEvent)) {
            if (!answerChangeEventRequest(fd, connection, message)) {
                return Served::Closed;
            }
            continue;
        }
        std::vector<uint8_t> encoded;
        if (message.op == static_cast<uint16_t>(wire::Op::CopySnapshot)) {
            if (!message.payload.empty()) {
                closeAfterAnswers(fd, connection, "malformed request");
                return Served::Closed;
            }
            // The copy shows what the answers before it changed.
            const uint64_t now = monotonicMicroseconds();
            publish(now);
            encoded = m_snapshot.answerCopyRequest(now);
        } else {
            const RequestOutcome outcome = m_handler.handle(
                message, Requester(id, connection.uid, connection.pid), monotonicMicroseconds());
            if (!outcome.answer) {
                closeAfterAnswers(fd, connection, "malformed request");
                return Served::Closed;
            }
            encoded = wire::encodeMessage(message.op, *outcome.answer);
            if (outcome.closeConnection) {
                // Only another connection; this one stays valid.
                closeConnectionById(*outcome.closeConnection, "its last client was removed");
            }
        }
        connection.output.insert(connection.output.end(), encoded.begin(), encoded.end());
    }
    if (served == Served::Paused) {
        // Its requests wait (in its input and its socket) until the peer
        // reads; the poll wakes the loop when the socket takes more.
        connection.paused = true;
    }
    if (!flush(fd, connection)) {
        closeConnection(fd, "write failed");
        return Served::Closed;
    }
    if (connection.paused && connection.output.empty()) {
        connection.paused = false; // the socket took it all at once
        updateInterest(fd, connection);
        return Served::MoreWaiting;
    }
    return connection.paused ? Served::Paused : served;
}

void ManagerServer::onWritable(int fd, Connection& connection) {
    if (!flush(fd, connection)) {
        closeConnection(fd, "write failed");
        return;
    }
    if (connection.paused && connection.output.empty()) {
        connection.paused = false;
        updateInterest(fd, connection);
        queueIfWaiting(fd, connection);
    }
}

// The requests before the bad message were carried out: their answers go out
// (as far as the socket takes them) before the connection closes.
void ManagerServer::closeAfterAnswers(int fd, Connection& connection, const char* reason) {
    flush(fd, connection);
    closeConnection(fd, reason);
}

// The descriptor travels with the answer's first byte, so the answers queued
// before it go out first. A connection has at most one descriptor in flight:
// a repeated request is refused until the peer has read everything sent
// before, else a peer that asks without reading would pile up descriptors
// charged to the manager until the kernel refuses it any more.
bool ManagerServer::answerSnapshotRequest(int fd, Connection& connection,
                                          const wire::Message& message) {
    if (!startDescriptorAnswer(fd, connection, message.payload.empty())) {
        return false;
    }
    bool attached = false;
    const auto unsent = m_snapshot.answerOpenRequest(fd, canAttach(fd, connection), &attached);
    return queueDescriptorAnswer(fd, connection, unsent, attached);
}

// The answers before a descriptor answer go out first; a malformed request closes the
// connection after them.
bool ManagerServer::startDescriptorAnswer(int fd, Connection& connection, bool wellFormed) {
    if (!wellFormed) {
        closeAfterAnswers(fd, connection, "malformed request");
        return false;
    }
    if (!flush(fd, connection)) {
        closeConnection(fd, "write failed");
        return false;
    }
    return true;
}

// The descriptors with a successful answer, or a refusal when they cannot go out now.
bool ManagerServer::queueDescriptors(int fd, Connection& connection, uint16_t op,
                                     std::span<const int> descriptors) {
    bool attached = false;
    const auto unsent = answerWithDescriptors(fd, op, descriptors, canAttach(fd, connection),
                                              LinErrIllegalParameter, &attached);
    return queueDescriptorAnswer(fd, connection, unsent, attached);
}

// At most one answer with descriptors in flight: a peer that does not read
// its answers cannot pile up descriptors in the manager's name.
bool ManagerServer::canAttach(int fd, const Connection& connection) {
    return connection.output.empty() && !(connection.snapshotSent && peerHasUnreadData(fd));
}

bool ManagerServer::queueDescriptorAnswer(int fd, Connection& connection,
                                          const std::optional<std::vector<uint8_t>>& unsent,
                                          bool attached) {
    if (!unsent) {
        closeConnection(fd, "write failed");
        return false;
    }
    connection.snapshotSent = connection.snapshotSent || attached;
    connection.output.insert(connection.output.end(), unsent->begin(), unsent->end());
    return true;
}

// Only the connection that registered the client gets its queue's descriptors;
// anyone else reads it over the socket as before. The memory and the wake-up's
// write end are the manager's to hold for as long as the client lives, so they
// count against the peer's share; over it, the client is read over the socket.
bool ManagerServer::answerReceiveQueueRequest(int fd, Connection& connection,
                                              const wire::Message& message) {
    wire::PayloadReader reader(message.payload);
    const TClientHandle client = reader.u8();
    if (!startDescriptorAnswer(fd, connection, reader.atEnd())) {
        return false;
    }
    const auto op = static_cast<uint16_t>(wire::Op::OpenReceiveQueue);
    ReceiveQueue* queue = m_registry.ownReceiveQueue(client, connection.id);
    if (!queue) {
        return queueDescriptorAnswer(fd, connection, resultAnswer(op, LinErrBadHandle), false);
    }
    const auto refuse = [&] {
        return queueDescriptorAnswer(fd, connection, resultAnswer(op, LinErrIllegalParameter),
                                     false);
    };
    if (!canAttach(fd, connection) || !shareReceiveQueue(connection, *queue)) {
        return refuse();
    }
    const int wakeUp = queue->newReaderWakeUp();
    if (wakeUp < 0) {
        return refuse();
    }
    const int descriptors[] = {queue->memoryFd(), wakeUp};
    const bool queued = queueDescriptors(fd, connection, op, descriptors);
    ::close(wakeUp); // the peer's now; the manager keeps only the write end
    return queued;
}

bool ManagerServer::shareReceiveQueue(const Connection& connection, ReceiveQueue& queue) {
    if (queue.shared()) {
        return true;
    }
    constexpr size_t kHeld = 2; // the memory and the wake-up's write end
    const std::string refusal = m_limits.charge(connection.uid, connection.pid, kHeld);
    if (!refusal.empty()) {
        log("connection " + std::to_string(connection.id) +
                " reads its receive queue over the socket: " + refusal + " already",
            LogLevel::Warning);
        return false;
    }
    const uid_t uid = connection.uid;
    const pid_t pid = connection.pid;
    if (!queue.share([this, uid, pid] { m_limits.release(uid, pid, kHeld); })) {
        m_limits.release(uid, pid, kHeld);
        return false;
    }
    return true;
}

// Any local connection may watch the topology: the monitor has no client of its own.
// The wake-up's write end is held for the connection, counted against its peer's share.
bool ManagerServer::answerChangeEventRequest(int fd, Connection& connection,
                                             const wire::Message& message) {
    if (!startDescriptorAnswer(fd, connection, message.payload.empty())) {
        return false;
    }
    const auto op = static_cast<uint16_t>(wire::Op::OpenChangeEvent);
    const bool first = !m_changeWakeUps.has(connection.id);
    std::string refusal;
    if (first && !(refusal = m_limits.charge(connection.uid, connection.pid, 1)).empty()) {
        log("no change event for connection " + std::to_string(connection.id) + ": " + refusal +
                " already",
            LogLevel::Warning);
    }
    const int wakeUp = refusal.empty() && canAttach(fd, connection)
                           ? m_changeWakeUps.renew(connection.id)
                           : -1;
    if (wakeUp < 0) {
        if (first && refusal.empty()) {
            m_limits.release(connection.uid, connection.pid, 1);
        }
        return queueDescriptorAnswer(fd, connection, resultAnswer(op, LinErrIllegalParameter),
                                     false);
    }
    const bool queued = queueDescriptors(fd, connection, op, std::span<const int>(&wakeUp, 1));
    ::close(wakeUp); // the peer's now; the manager keeps only the write end
    return queued;
}

void ManagerServer::publish(uint64_t nowUs, bool force) {
    m_snapshot.publish(m_registry, nowUs, force);
    m_changeWakeUps.published(m_registry.topologyChanges());
}

bool ManagerServer::flush(int fd, Connection& connection) {
    // Whatever the answers about to go out changed is visible to readers first.
    publish(monotonicMicroseconds());
    m_registry.wakeReaders();
    size_t sent = 0;
    while (sent < connection.output.size()) {
        const ssize_t n = ::send(fd, connection.output.data() + sent,
                                 connection.output.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        return false;
    }
    connection.output.erase(connection.output.begin(),
                            connection.output.begin() + static_cast<ptrdiff_t>(sent));
    updateInterest(fd, connection);
    return true;
}

// A paused connection is not read: a level-triggered poll would otherwise
// report its waiting requests on every turn.
void ManagerServer::updateInterest(int fd, Connection& connection) {
    const uint32_t events = (connection.paused ? 0u : uint32_t(EPOLLIN)) |
                            (connection.output.empty() ? 0u : uint32_t(EPOLLOUT));
    if (events == connection.events) {
        return;
    }
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &event);
    connection.events = events;
}

void ManagerServer::closeConnection(int fd, const char* reason) {
    const auto it = m_connections.find(fd);
    if (it == m_connections.end()) {
        return;
    }
    if (reason) {
        log("closing connection " + std::to_string(it->second.id) + ": " + reason,
            LogLevel::Warning);
    }
    m_registry.removeConnection(it->second.id);
    if (m_changeWakeUps.has(it->second.id)) {
        m_changeWakeUps.forget(it->second.id);
        m_limits.release(it->second.uid, it->second.pid, 1);
    }
    m_limits.release(it->second.uid, it->second.pid);
    epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    m_connections.erase(it);
}

void ManagerServer::closeConnectionById(ConnectionId id, const char* reason) {
    for (const auto& [fd, connection] : m_connections) {
        if (connection.id == id) {
            closeConnection(fd, reason);
            return;
        }
    }
}

} // namespace vorn
