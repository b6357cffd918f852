#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

// Notices a change of who is connected to what between the polling steps: every
// CheckInterval it reads the manager's change counter (no system call while the library
// has the manager's snapshot) and asks for an early poll when it moved since the last
// poll began. Values still refresh at the poll's own pace; only topology shows sooner. It
// watches only while the poll timer runs: a stopped poll stays stopped.
class TTopologyWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int CheckInterval = 50; // ms

    TTopologyWatch(const QTimer& pollTimer, std::function<void()> onChange, QObject* parent);

    void Start();
    void Stop();
    // A poll begins: what it is about to read is the topology seen.
    void PollStarting();
    // One look at the counter; calls onChange when it moved.
    void Check();

private:
    std::optional<std::uint32_t> ReadCounter() const;

    const QTimer& m_pollTimer;
    std::function<void()> m_onChange;
    QTimer* m_timer;
    std::optional<std::uint32_t> m_seen; // nothing: unknown (no manager at the last poll)
};
