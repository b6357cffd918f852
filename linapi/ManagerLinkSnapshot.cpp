// The snapshot part of the manager link: mapping the manager's snapshot, or fetching copies of
// it where no descriptor passes, and noticing from it that the manager went away.
#include "linapi/ManagerLink.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace vorn {

void SocketManagerLink::acceptSnapshot(const wire::Message& answer) {
    wire::PayloadReader reader(answer.payload);
    const TLinError result = reader.u32();
    int fd = std::exchange(m_receivedFd, -1);
    closeReceivedDescriptors();
    std::unique_ptr<SnapshotReader> snapshot;
    if (reader.ok() && result == LinErrOk && fd >= 0) {
        snapshot = SnapshotReader::attach(fd); // takes the descriptor in any case
    } else {
        closeDescriptor(fd);
    }
    if (!snapshot) {
        // No mapping on this connection (the descriptor does not come through
        // a forwarded socket, or the manager cannot share it now): copies of
        // the snapshot, fetched by the next query, if the manager sends sound
        // ones, else every call over the socket.
        m_copyTakenUs.store(0, std::memory_order_relaxed);
        m_copyMode.store(true, std::memory_order_release);
        return;
    }
    int watch = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const int watchPid = watch >= 0 && m_pidFd >= 0 ? ::fcntl(m_pidFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (watch < 0 || (m_pidFd >= 0 && watchPid < 0)) {
        closeDescriptor(watch);
        m_snapshotRefused = true;
        return;
    }
    std::lock_guard lock(m_snapshotLock);
    m_snapshot = std::move(snapshot);
    m_watchFd = watch;
    m_watchPidFd = watchPid;
    m_lastHangupCheckUs = 0;
    m_haveSnapshot.store(true, std::memory_order_release);
}

void SocketManagerLink::dropSnapshot() {
    std::lock_guard lock(m_snapshotLock);
    m_copyMode.store(false, std::memory_order_release);
    m_haveSnapshot.store(false, std::memory_order_release);
    m_snapshot.reset();
    closeDescriptor(m_watchFd);
    closeDescriptor(m_watchPidFd);
}

void SocketManagerLink::refreshCopy(bool force) {
    const auto fresh = [this] {
        // The time taken is marked odd (never 0), so within the coarse clock's
        // tick it lies just ahead of now: an age of 0, not a wrapped one.
        const uint64_t taken = m_copyTakenUs.load(std::memory_order_relaxed);
        const uint64_t now = coarseMicroseconds();
        return taken != 0 && (now <= taken || now - taken < kCopyMaxAgeUs) &&
               m_haveSnapshot.load(std::memory_order_acquire);
    };
    if (!force && fresh()) {
        return;
    }
    const ConnectionTurn turn = takeConnection();
    if (!turn.lock) {
        return; // the last copy stays, and ages
    }
    if (!m_copyMode.load(std::memory_order_acquire) || (!force && fresh())) {
        return; // another thread got there first, or the connection changed
    }
    fetchCopy(turn.deadlineMs);
}

// With m_mutex held. A manager that does not answer in time leaves the last
// copy (its values stay, its heartbeat ages); any other failure leaves no
// snapshot: the caller asks the socket, which tells a gone manager from one
// that only cannot copy.
void SocketManagerLink::fetchCopy(int64_t deadlineMs) {
    const auto opCode = static_cast<uint16_t>(wire::Op::CopySnapshot);
    const uint64_t connection = m_connection;
    const uint64_t sentUs = exactMicroseconds();
    std::vector<uint8_t> answer;
    const TLinError result =
        roundTrip(opCode, wire::encodeMessage(opCode, {}), &answer, deadlineMs);
    if (result == LinErrServiceTimeout) {
        // The reads that follow take the last copy instead of each waiting in vain.
        m_copyTakenUs.store(coarseMicroseconds() | 1, std::memory_order_relaxed);
        return;
    }
    const uint64_t receivedUs = exactMicroseconds();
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

// A manager that exited or crashed closed its end of the connection and its
// process ended. Looking is a system call, so it happens at most every few
// milliseconds (well inside the 50 ms in which a death is reported), and on
// every service check (LIN_GetVersion).
bool SocketManagerLink::managerHungUp(uint64_t nowUs, bool force) {
    if (!force && nowUs >= m_lastHangupCheckUs &&
        nowUs - m_lastHangupCheckUs < kHangupCheckIntervalUs) {
        return false;
    }
    m_lastHangupCheckUs = nowUs;
    pollfd entries[2] = {{m_watchFd, POLLRDHUP, 0}, {m_watchPidFd, POLLIN, 0}};
    if (::poll(entries, m_watchPidFd >= 0 ? 2 : 1, 0) <= 0) {
        return false;
    }
    return (entries[0].revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0 ||
           (entries[1].revents & POLLIN) != 0;
}

// A hung or stopped manager keeps its snapshot readable: its last values stay
// true until it serves again, and the caller sees how old they are through
// silenceMs().
bool SocketManagerLink::snapshotManagerAlive(bool serviceCheck) {
    if (m_snapshot->isCopy()) {
        return true; // it came from the manager; a dead one shows in the next fetch
    }
    const uint64_t now = coarseMicroseconds();
    if (m_snapshot->liveness(now, UINT64_MAX) == SnapshotReader::Liveness::Serving &&
        !managerHungUp(now, serviceCheck)) {
        return true;
    }
    m_haveSnapshot.store(false, std::memory_order_release);
    m_snapshot.reset();
    closeDescriptor(m_watchFd);
    closeDescriptor(m_watchPidFd);
    return false;
}

} // namespace vorn
