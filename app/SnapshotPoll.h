#pragma once

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Asks the manager on a thread of its own, once per poll: one request that checks the manager
// and, where its snapshot comes as copies (a bench reached through ssh, a manager that shares
// no mapping), fetches a fresh copy. The UI thread draws from what the library then holds and
// never waits on the manager, however slow the link. At most one request is under way: a poll
// asked for meanwhile is dropped, so a dead or stalled bench sees at most one attempt per poll
// period. The round trip is measured; the calls' timeout follows it, so a far link is not
// mistaken for a silent manager.
class TSnapshotPoll : public QObject {
    Q_OBJECT
public:
    // A round trip from this long on is a slow link worth telling the user about.
    static constexpr int kSlowRoundTripMs = 300;
    // The call timeout: generous until a round trip was measured, then a few round trips.
    static constexpr uint32_t kFirstTimeoutMs = 5000;
    static constexpr uint32_t kMinTimeoutMs = 500;
    static constexpr uint32_t kMaxTimeoutMs = 8000;

    explicit TSnapshotPoll(QObject* parent = nullptr);
    // Waits for a request under way (its timeout at most).
    ~TSnapshotPoll() override;

    // Starts a request; false (and nothing happens) while one is under way.
    bool Request();
    // One request on the calling thread, for tests and benchmarks that draw right after it.
    void PollHere();
    bool Busy() const;

    // The smoothed round trip of the requests that were answered; -1 before the first.
    int RoundTripMs() const;
    bool SlowLink() const { return RoundTripMs() >= kSlowRoundTripMs; }
    uint32_t CallTimeoutMs() const;

signals:
    // A request ended (on the object's thread, queued).
    void Polled();

private:
    void Run();
    void Step();
    void Measured(int elapsedMs);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_busy = false;
    bool m_stopping = false;
    double m_roundTripMs = -1;
    uint32_t m_timedOutMs = 0; // the timeout after a request timed out
    std::thread m_thread;
};
