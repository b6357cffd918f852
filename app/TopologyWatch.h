#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

class QSocketNotifier;
class QTimer;

// Notices a change of who is connected to what between the polling steps and asks for an
// early poll when the manager's change counter moved since the last poll began. Values
// still refresh at the poll's own pace; only topology shows sooner. It waits on the
// manager's change event (no wake-up while nothing changes); where the manager cannot hand
// one out (a forwarded socket, an older manager, none running) it looks at the counter every
// CheckInterval instead, and asks for the event again once the manager is back. It acts only
// while the poll timer runs: a stopped poll stays stopped.
class TTopologyWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int CheckInterval = 50; // ms, without the change event

    TTopologyWatch(const QTimer& pollTimer, std::function<void()> onChange, QObject* parent);

    void Start();
    void Stop();
    // A poll begins: what it is about to read is the topology seen.
    void PollStarting();
    // One look at the counter; calls onChange when it moved.
    void Check();
    // Whether it waits on the manager's change event (else it looks periodically).
    bool WaitsForEvents() const { return m_notifier != nullptr; }

private:
    std::optional<std::uint32_t> ReadCounter() const;
    void Arm();
    void OnEvent();
    void DropNotifier();
    void ArmIfServiceCameBack(const std::optional<std::uint32_t>& now);

    const QTimer& m_pollTimer;
    std::function<void()> m_onChange;
    QTimer* m_timer;
    QSocketNotifier* m_notifier = nullptr;
    bool m_running = false;
    std::optional<std::uint32_t> m_seen; // nothing: unknown (no manager at the last poll)
    std::optional<std::uint32_t> m_lastRead; // nothing: the manager was not there
};
