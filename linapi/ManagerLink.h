// The one path by which every API call reaches the manager. The read-only
// queries are answered from the manager's shared-memory snapshot while one is
// mapped and the manager is alive; everything else is one request and one
// answer over the Unix socket.
#pragma once

#include "linapi/Protocol.h"
#include "linapi/SnapshotReader.h"
#include "linapi/VornApi.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vorn {

class ManagerLink {
public:
    virtual ~ManagerLink() = default;
    // Sends one request and waits for its answer. Returns the manager's result
    // code, with the data that follows it in *answer; LinErrServiceUnavailable
    // when the manager cannot be reached, LinErrProtocol for an answer that
    // makes no sense.
    virtual TLinError call(wire::Op op, const std::vector<uint8_t>& request,
                           std::vector<uint8_t>* answer) = 0;
};

// One persistent Unix-socket connection per process, opened on first use and
// again after it broke (a restarted manager), and the snapshot it delivered.
//
// A manager that does not answer within kCallTimeoutMs, or whose heartbeat in
// the snapshot stopped, is unresponsive: every call answers 1002 at once while
// a background probe waits on the same connection for the manager to answer
// again. A stopped or hung manager therefore costs a caller at most one
// timeout, and the process's clients survive it.
class SocketManagerLink : public ManagerLink {
public:
    static constexpr int kCallTimeoutMs = 250;
    static constexpr uint64_t kStaleHeartbeatUs = 500'000;
    static constexpr uint64_t kHangupCheckIntervalUs = 20'000;
    static constexpr int kProbeIntervalMs = 50;
    static constexpr uint64_t kCopyMaxAgeUs = 100'000;

    SocketManagerLink();
    ~SocketManagerLink() override;
    SocketManagerLink(const SocketManagerLink&) = delete;
    SocketManagerLink& operator=(const SocketManagerLink&) = delete;

    TLinError call(wire::Op op, const std::vector<uint8_t>& request,
                   std::vector<uint8_t>* answer) override;

    // Answers a read-only query from the snapshot without a round trip:
    // query(snapshot)'s outcome, LinErrServiceUnavailable when the manager is
    // known to be unresponsive, nullopt when the caller has to use call().
    // serviceCheck: look at the connection itself too, not only at the
    // manager's heartbeat. Inline: the monitor makes hundreds of these a poll.
    // Over a connection that cannot carry the snapshot's descriptor, the
    // snapshot is a copy fetched in one request: on every service check and
    // whenever the copy is older than kCopyMaxAgeUs or a command may have
    // changed what it shows.
    template <typename Query>
    std::optional<TLinError> readSnapshot(Query&& query, bool serviceCheck) {
        if (m_unresponsive.load(std::memory_order_acquire)) {
            return LinErrServiceUnavailable;
        }
        if (m_copyMode.load(std::memory_order_acquire)) {
            refreshCopy(serviceCheck);
        }
        if (!m_haveSnapshot.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        std::lock_guard lock(m_snapshotLock);
        if (!m_snapshot) {
            return std::nullopt;
        }
        switch (checkManager(serviceCheck)) {
        case ManagerState::Alive:
            return query(*m_snapshot);
        case ManagerState::Gone:
            return std::nullopt; // the socket tells whether another one is there
        case ManagerState::Unresponsive:
            break;
        }
        return LinErrServiceUnavailable;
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
    uint64_t connectionGeneration() const { return m_generation.load(std::memory_order_acquire); }
    // Whether the manager is there without a round trip: LinErrOk, 1002, or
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
        if (m_unresponsive.load(std::memory_order_acquire)) {
            return LinErrServiceUnavailable;
        }
        std::lock_guard lock(m_snapshotLock);
        if (!m_snapshot) {
            return std::nullopt;
        }
        return m_snapshot->changeCounter(counter);
    }

private:
    enum class ManagerState { Alive, Gone, Unresponsive };
    // With m_snapshotLock held: whether the snapshot's manager is alive;
    // drops the snapshot when it is not.
    ManagerState checkManager(bool serviceCheck);

    enum class Exchange { Ok, PeerGone, Failed, Malformed, TimedOut, Refused };

    bool connectToManager();
    void closeConnection();
    TLinError roundTrip(uint16_t op, const std::vector<uint8_t>& message,
                        std::vector<uint8_t>* answer);
    Exchange exchange(uint16_t op, const std::vector<uint8_t>& message,
                      std::vector<uint8_t>* answer);
    bool sendAll(const std::vector<uint8_t>& message, int timeoutMs, bool* peerGone);
    // After a failed send: whether the manager refused this connection, its
    // refusal (with the reason in *answer) already waiting to be read.
    bool refusedBeforeSend(std::vector<uint8_t>* answer);
    // Reads what is there (waiting up to timeoutMs); 0 peer closed, -1 error
    // or timeout (errno EAGAIN), else bytes read.
    long receiveSome(int timeoutMs);
    void takeSnapshot();
    void closeReceivedDescriptors();
    void dropSnapshot();
    void refreshCopy(bool force);
    void fetchCopy();
    bool managerHungUp(uint64_t nowUs, bool force);

    void becomeUnresponsive();
    void probeLoop();
    bool probeOnce();
    void stopProbe();
    void resetInChild();
    static void prepareFork();
    static void parentAfterFork();
    static void childAfterFork();

    // The connection; m_mutex serialises requests on it.
    std::mutex m_mutex;
    int m_fd = -1;
    wire::MessageAssembler m_input;
    int m_receivedFd = -1;      // descriptors that came with the answer being read
    int m_receivedSecondFd = -1;
    // Grows whenever the connection closes: whatever came over it is void.
    std::atomic<uint64_t> m_generation{0};
    uint32_t m_unanswered = 0;  // answers still due for requests that timed out
    bool m_probeSent = false;
    bool m_snapshotRefused = false; // by the manager, on this connection
    uint64_t m_connection = 0;      // counts connections, so a fetch sees a reconnect

    // The snapshot, read under its own short-lived lock so a call waiting on
    // the socket never holds up a reader.
    std::mutex m_snapshotLock;
    std::unique_ptr<SnapshotReader> m_snapshot;
    int m_watchFd = -1; // the connection, watched for the manager hanging up
    uint64_t m_lastHangupCheckUs = 0;
    std::atomic<bool> m_haveSnapshot{false};
    // The connection's snapshot comes as copies; when the copy was taken
    // (coarse clock), 0 when a command made it out of date.
    std::atomic<bool> m_copyMode{false};
    std::atomic<uint64_t> m_copyTakenUs{0};

    std::atomic<bool> m_unresponsive{false};
    std::mutex m_probeMutex;
    std::condition_variable m_probeWake;
    std::unique_ptr<std::thread> m_probe;
    bool m_stopping = false;
};

// The link every API function uses.
SocketManagerLink& managerLink();

} // namespace vorn
