// The one path by which every API call reaches the manager. The read-only
// queries are answered from the manager's shared-memory snapshot while one is
// mapped and the manager is alive; everything else is one request and one
// answer over the Unix socket.
#pragma once

#include "linapi/Protocol.h"
#include "linapi/SnapshotReader.h"
#include "linapi/VornApi.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class ManagerLink {
public:
    virtual ~ManagerLink() = default;
    // Sends one request and waits for its answer. Returns the manager's result
    // code, with the data that follows it in *answer; LinErrServiceUnavailable
    // when the manager is gone, LinErrServiceTimeout when it is alive but did
    // not answer in time, LinErrProtocol for an answer that makes no sense.
    virtual TLinError call(wire::Op op, const std::vector<uint8_t>& request,
                           std::vector<uint8_t>* answer) = 0;
};

// One persistent Unix-socket connection per process, opened on first use and
// again after it broke (a restarted manager), and the snapshot it delivered.
//
// 1002 means the manager is gone: its connection closed or reset, or its
// process ended (a pidfd of the peer's pid, watched together with the socket).
// A manager that is merely slow, stopped or descheduled is waited for, up to
// the process's call timeout; a call that times out leaves the connection as
// it was, and its late answer is taken and dropped by a later call.
class SocketManagerLink : public ManagerLink {
public:
    // Long enough for what a busy test bench does to a live manager (swapping,
    // a compile hogging both cores, a debugger's breakpoint for a look) and
    // short enough that a manager hung for good is noticed within a coffee.
    static constexpr uint32_t kDefaultCallTimeoutMs = 30'000;
    static constexpr uint32_t kMaxCallTimeoutMs = 3'600'000;
    static constexpr uint64_t kHangupCheckIntervalUs = 20'000;
    static constexpr uint64_t kCopyMaxAgeUs = 100'000;
    // How long a manager that is gone or answered nonsense is left alone before the next try.
    static constexpr int64_t kReconnectPauseMs = 1'000;

    SocketManagerLink();
    ~SocketManagerLink() override;
    SocketManagerLink(const SocketManagerLink&) = delete;
    SocketManagerLink& operator=(const SocketManagerLink&) = delete;

    TLinError call(wire::Op op, const std::vector<uint8_t>& request,
                   std::vector<uint8_t>* answer) override;

    // 0 restores the default (or VORN_CALL_TIMEOUT_MS); over kMaxCallTimeoutMs is refused.
    bool setCallTimeout(uint32_t milliseconds);
    uint32_t callTimeout() const { return m_timeoutMs.load(std::memory_order_relaxed); }
    // How long the manager has given no sign of life, in milliseconds: the age
    // of its snapshot's heartbeat, else of the oldest request it has not
    // answered. Never waits.
    uint32_t silenceMs();

    // Answers a read-only query from the snapshot without a round trip:
    // query(snapshot)'s outcome, nullopt when the caller has to use call()
    // (no snapshot, or its manager is gone: the socket then tells).
    // serviceCheck: look at the manager's process and connection now, not
    // only every few milliseconds. Inline: the monitor makes hundreds of these
    // a poll.
    // Over a connection that cannot carry the snapshot's descriptor, the
    // snapshot is a copy fetched in one request: on every service check and
    // whenever the copy is older than kCopyMaxAgeUs or a command may have
    // changed what it shows. A fetch that times out keeps the last copy.
    // On a thread that never waits (setThreadNeverWaits), the last copy is
    // read as it is and no snapshot is LinErrServiceUnavailable, never a call.
    template <typename Query>
    std::optional<TLinError> readSnapshot(Query&& query, bool serviceCheck) {
        const std::optional<TLinError> none =
            t_neverWaits ? std::optional<TLinError>(LinErrServiceUnavailable) : std::nullopt;
        if (m_copyMode.load(std::memory_order_acquire) && !t_neverWaits) {
            refreshCopy(serviceCheck);
        }
        if (!m_haveSnapshot.load(std::memory_order_acquire)) {
            return none;
        }
        std::lock_guard lock(m_snapshotLock);
        if (!m_snapshot || !snapshotManagerAlive(serviceCheck)) {
            return none;
        }
        return query(*m_snapshot);
    }

    // For a thread that must never wait on the manager (a user interface's):
    // its read-only queries answer from the mapping or the last copy as they
    // stand and never fetch, connect or ask; another thread of the process
    // keeps the copy fresh (LIN_GetVersion fetches one). Per thread.
    static void setThreadNeverWaits(bool on) { t_neverWaits = on; }
    static bool threadNeverWaits() { return t_neverWaits; }
    // Whether the snapshot is the manager's shared memory (not copies).
    bool snapshotMapped() const {
        return m_haveSnapshot.load(std::memory_order_acquire) &&
               !m_copyMode.load(std::memory_order_acquire);
    }

    // Asks for the shared receive queue of a client this connection
    // registered: its ring, its wake-up and a duplicate of the connection (to
    // notice the manager going away), all owned by the caller from then on.
    struct ReceiveQueueDescriptors {
        int memory = -1;
        int wakeUp = -1;
        int connection = -1;
        uint64_t generation = 0; // connectionGeneration() they belong to
    };
    TLinError openReceiveQueue(TClientHandle client, ReceiveQueueDescriptors* out);
    // Asks for the wake-up of topology changes (connecting when needed), with a
    // duplicate of the connection; both owned by the caller from then on.
    struct ChangeEventDescriptors {
        int wakeUp = -1;
        int connection = -1;
        uint64_t generation = 0; // connectionGeneration() they belong to
    };
    TLinError openChangeEvent(ChangeEventDescriptors* out);
    uint64_t connectionGeneration() const { return m_generation.load(std::memory_order_acquire); }
    // Whether the manager is there without a round trip: LinErrOk, or
    // nullopt when only the socket can tell.
    std::optional<TLinError> managerAlive();

    // The topology change counter without any wait: from the mapping like
    // readSnapshot, or from the last copy as it is (copies are fetched by the
    // calls that need fresh values, never by a watcher). nullopt: no snapshot.
    std::optional<TLinError> readChangeCounter(uint32_t* counter) {
        if (!m_copyMode.load(std::memory_order_acquire)) {
            return readSnapshot([&](const SnapshotReader& s) { return s.changeCounter(counter); },
                                false);
        }
        std::lock_guard lock(m_snapshotLock);
        if (!m_snapshot) {
            return std::nullopt;
        }
        return m_snapshot->changeCounter(counter);
    }

private:
    // With m_snapshotLock held: whether the snapshot's manager still serves;
    // drops the snapshot when it does not.
    bool snapshotManagerAlive(bool serviceCheck);
    TLinError requestDescriptors(wire::Op op, const std::vector<uint8_t>& request,
                                 bool existingOnly, size_t wanted, std::array<int, 3>* out,
                                 uint64_t* generation);

    enum class Exchange { Ok, Closed, Gone, TimedOut, Malformed, Refused };
    // What the process still expects on the connection, in the order the
    // manager answers.
    enum class Expect { Answer, Abandoned, Snapshot };
    struct Pending {
        uint16_t op;
        Expect expect;
        uint64_t sentUs;
    };

    // The connection for one call, and the call's deadline; no lock when
    // another thread held the connection for the whole call timeout.
    struct ConnectionTurn {
        std::unique_lock<std::timed_mutex> lock;
        int64_t deadlineMs;
    };
    ConnectionTurn takeConnection();
    TLinError connectToManager(int64_t deadlineMs);
    bool reconnectPaused();
    void pauseReconnects();
    bool takeLateDescriptorAnswers(int64_t deadlineMs);
    // Ends the connection for this process: the copies of it that wait sets hold (receive
    // queues, the change event) see it hang up, and the manager sees it go, instead of the
    // copies keeping it open. A forked child shares the socket with its parent: it only lets go
    // of its own descriptor (endForProcess false).
    void closeConnection(bool endForProcess = true);
    TLinError roundTrip(uint16_t op, const std::vector<uint8_t>& message,
                        std::vector<uint8_t>* answer, int64_t deadlineMs);
    Exchange exchange(uint16_t op, const std::vector<uint8_t>& message,
                      std::vector<uint8_t>* answer, int64_t deadlineMs);
    void queueRequest(uint16_t op, const std::vector<uint8_t>& message, Expect expect);
    bool flushOutput(int64_t deadlineMs, bool* broken);
    void withdrawUnsent(size_t messageSize);
    Exchange takeAnswers(std::vector<uint8_t>* answer, bool* answered);
    // Waits until the socket has data or hangs up, the manager's process
    // ends, or the deadline passes; then reads what is there.
    Exchange waitAndRead(int64_t deadlineMs, short events);
    long receiveSome();
    bool managerProcessEnded() const;
    void abandonAnswer();
    void updateOldestUnanswered();
    void closeReceivedDescriptors();
    void acceptSnapshot(const wire::Message& answer);
    void dropSnapshot();
    void refreshCopy(bool force);
    void fetchCopy(int64_t deadlineMs);
    bool managerHungUp(uint64_t nowUs, bool force);

    // The connection's clocks and descriptors, for its two sources (the snapshot's part is
    // ManagerLinkSnapshot.cpp).
    static uint64_t coarseMicroseconds();
    static uint64_t exactMicroseconds();
    static void closeDescriptor(int& fd);

    void resetInChild();
    static void prepareFork();
    static void parentAfterFork();
    static void childAfterFork();

    std::atomic<uint32_t> m_timeoutMs;
    static inline thread_local bool t_neverWaits = false;

    // The connection; m_mutex serialises requests on it.
    std::timed_mutex m_mutex;
    int m_fd = -1;
    int m_pidFd = -1;           // the manager's process, -1 when the kernel cannot say
    wire::MessageAssembler m_input;
    std::vector<uint8_t> m_output; // requests (or their tails) not yet taken by the socket
    std::deque<Pending> m_pending;
    int m_receivedFd = -1;      // descriptors that came with the answer being read
    int m_receivedSecondFd = -1;
    // Grows whenever the connection closes: whatever came over it is void.
    std::atomic<uint64_t> m_generation{0};
    bool m_snapshotRefused = false; // by the manager, on this connection
    uint64_t m_connection = 0;      // counts connections, so a fetch sees a reconnect
    std::atomic<uint64_t> m_oldestUnansweredUs{0};
    int64_t m_reconnectNotBeforeMs = 0; // steady clock; 0: connect when asked
    std::string m_pausedPath;

    // The snapshot, read under its own short-lived lock so a call waiting on
    // the socket never holds up a reader.
    std::mutex m_snapshotLock;
    std::unique_ptr<SnapshotReader> m_snapshot;
    int m_watchFd = -1;    // the connection, watched for the manager hanging up
    int m_watchPidFd = -1; // the manager's process, watched for its end
    uint64_t m_lastHangupCheckUs = 0;
    std::atomic<bool> m_haveSnapshot{false};
    // The connection's snapshot comes as copies; when the copy was taken
    // (coarse clock), 0 when a command made it out of date.
    std::atomic<bool> m_copyMode{false};
    std::atomic<uint64_t> m_copyTakenUs{0};
};

// The link every API function uses.
SocketManagerLink& managerLink();

} // namespace vorn
