// The manager's single event loop: accepts connections on the Unix socket,
// checks each peer's uid, answers requests and drives the simulated buses.
// Sockets are non-blocking and every connection's buffers are bounded: a peer
// that does not take its answers (stopped, swapped out, or never reading) is
// paused, not dropped, so a busy client keeps its connection and a dead one
// only ever loses its own. Work is
// shared out in turns: each connection with requests waiting gets at most
// kRequestsPerTurn of them answered before the next one's turn, so a client
// that floods requests cannot delay the others' answers by more than a turn.
#pragma once

#include "linapi/Protocol.h"
#include "manager/ChangeWakeUps.h"
#include "manager/ConnectionLimits.h"
#include "manager/FdWatchers.h"
#include "manager/LinRegistry.h"
#include "manager/PortWatcher.h"
#include "manager/LogThrottle.h"
#include "manager/LogWriter.h"
#include "manager/MonotonicClock.h"
#include "manager/RequestHandler.h"
#include "manager/SnapshotPublisher.h"

#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn {

// Whether a peer of the given uid may talk to a manager running as ownUid:
// the same user, or root.
bool isPeerAllowed(uid_t peerUid, uid_t ownUid);

class ManagerServer {
public:
    // Answers not yet taken by the peer beyond this many bytes pause the
    // connection: nothing more of it is read or answered until the socket has
    // taken them all. Its output is bounded by this plus one turn's answers.
    static constexpr size_t kOutputPauseBytes = 64 * 1024;
    static constexpr int kRequestsPerTurn = 4;

    ManagerServer(std::string socketPath, const std::vector<DeviceConfig>& hardware);
    ~ManagerServer();
    ManagerServer(const ManagerServer&) = delete;
    ManagerServer& operator=(const ManagerServer&) = delete;

    // Also serves members of this group: the socket is then created 0660 and owned by it.
    // Call before listen().
    void setAccessGroup(gid_t group) { m_accessGroup = group; }
    // Connections one user and one process may hold at a time. Call before listen().
    void setConnectionLimits(size_t perUser, size_t perProcess) {
        m_connectionsPerUser = perUser;
        m_connectionsPerProcess = perProcess;
    }
    // Shares no snapshot mapping (libraries get copies). Call before listen().
    void withoutSnapshot() { m_snapshot.disable(); }
    // Creates the socket; false (with a logged reason) when it cannot.
    bool listen();
    // Runs until SIGTERM or SIGINT. Returns the process exit code.
    int run();

private:
    struct Connection {
        ConnectionId id = 0;
        uid_t uid = 0;
        pid_t pid = 0;
        wire::MessageAssembler input;
        std::vector<uint8_t> output;
        uint32_t events = 0;  // what the poll watches for it
        bool queued = false; // in m_ready: requests may be waiting in input
        bool paused = false; // the peer has not taken its answers
        bool snapshotSent = false; // descriptors went out with an answer
    };
    enum class Served { Idle, MoreWaiting, Paused, Closed };

    bool prepareSocketPath();
    bool setUpEventSources();
    void acceptConnections();
    bool admit(int fd);
    void readFrom(int fd);
    void serveWaitingConnections();
    Served serve(int fd, Connection& connection);
    void closeAfterAnswers(int fd, Connection& connection, const char* reason);
    void log(const std::string& line, LogLevel level = LogLevel::Info);
    bool answerSnapshotRequest(int fd, Connection& connection, const wire::Message& message);
    bool answerReceiveQueueRequest(int fd, Connection& connection, const wire::Message& message);
    bool answerChangeEventRequest(int fd, Connection& connection, const wire::Message& message);
    bool shareReceiveQueue(const Connection& connection, ReceiveQueue& queue);
    static bool canAttach(int fd, const Connection& connection);
    bool startDescriptorAnswer(int fd, Connection& connection, bool wellFormed);
    bool queueDescriptors(int fd, Connection& connection, uint16_t op,
                          std::span<const int> descriptors);
    bool queueDescriptorAnswer(int fd, Connection& connection,
                               const std::optional<std::vector<uint8_t>>& unsent, bool attached);
    bool flush(int fd, Connection& connection);
    void onWritable(int fd, Connection& connection);
    void queueIfWaiting(int fd, Connection& connection);
    void updateInterest(int fd, Connection& connection);
    void closeConnection(int fd, const char* reason);
    void closeConnectionById(ConnectionId id, const char* reason);
    void onTick();
    // Brings the snapshot up to date and wakes the change counter's watchers when it moved.
    void publish(uint64_t nowUs, bool force = false);
    void onBackendEvent();
    void pauseAccepting();
    void setListening(bool on);

    std::string m_socketPath;
    LogThrottle m_log;
    uint64_t m_lastLogFlushUs = 0;
    FdWatchers m_watchers{FdWatchers::kBindLater}; // the loop's epoll set, once it exists
    // Before the registry: a shared receive queue gives its descriptors back when it goes.
    ConnectionLimits m_limits{0, 0, 0};
    LinRegistry m_registry;
    RequestHandler m_handler{m_registry};
    PortWatcher m_ports;
    std::vector<DeviceConfig> m_realDevices; // opened once the loop exists
    SnapshotPublisher m_snapshot;
    ChangeWakeUps m_changeWakeUps;
    int m_listenFd = -1;
    int m_epollFd = -1;
    int m_signalFd = -1;
    int m_timerFd = -1;
    std::optional<gid_t> m_accessGroup;
    size_t m_connectionsPerUser = ConnectionLimits::kDefaultPerUser;
    size_t m_connectionsPerProcess = ConnectionLimits::kDefaultPerProcess;
    bool m_ownsSocketPath = false;
    bool m_acceptPaused = false;
    ConnectionId m_nextConnectionId = 1;
    std::map<int, Connection> m_connections;
    // Connections whose turn it is, in turn order; the id tells a reused fd apart.
    std::deque<std::pair<int, ConnectionId>> m_ready;
};

// Writes a line to stderr (manager/LogWriter.h), not throttled.
void logLine(const std::string& line, LogLevel level = LogLevel::Info);

} // namespace vorn
