#include "app/TopologyWatch.h"

#include "linapi/VornApi.h"

#include <QSocketNotifier>
#include <QTimer>

TTopologyWatch::TTopologyWatch(const QTimer& pollTimer, std::function<void()> onChange,
                               QObject* parent)
    : QObject(parent), m_pollTimer(pollTimer), m_onChange(std::move(onChange)),
      m_timer(new QTimer(this)) {
    m_timer->setInterval(CheckInterval);
    connect(m_timer, &QTimer::timeout, this, &TTopologyWatch::Check);
}

void TTopologyWatch::Start() {
    m_running = true;
    Arm();
}

void TTopologyWatch::Stop() {
    m_running = false;
    m_timer->stop();
    DropNotifier();
}

void TTopologyWatch::PollStarting() {
    m_seen = ReadCounter();
    ArmIfServiceCameBack(m_seen);
}

void TTopologyWatch::Check() {
    // Read even while the poll is stopped: the read re-arms the change event.
    const std::optional<std::uint32_t> now = ReadCounter();
    ArmIfServiceCameBack(now);
    // A manager that went away shows at the next regular poll; one that came (back) or a
    // counter that moved shows now.
    if (m_pollTimer.isActive() && now && now != m_seen)
        m_onChange();
}

std::optional<std::uint32_t> TTopologyWatch::ReadCounter() const {
    std::uint32_t counter = 0;
    if (LIN_GetChangeCounter(&counter) != LinErrOk)
        return std::nullopt;
    return counter;
}

// The event of a manager that went away never fires again: once one is back, ask anew.
void TTopologyWatch::ArmIfServiceCameBack(const std::optional<std::uint32_t>& now) {
    const bool cameBack = now && !m_lastRead;
    m_lastRead = now;
    if (cameBack && m_running && !m_notifier)
        Arm();
}

void TTopologyWatch::Arm() {
    std::int32_t descriptor = -1;
    if (LIN_GetChangeEvent(&descriptor) != LinErrOk) {
        DropNotifier();
        m_timer->start();
        return;
    }
    m_timer->stop();
    if (m_notifier && m_notifier->socket() == descriptor) {
        m_notifier->setEnabled(true);
        return;
    }
    DropNotifier();
    m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TTopologyWatch::OnEvent);
}

// The counter moved, or the manager went away: the check says which. Asking for the event
// again keeps it while the manager serves and replaces it when the connection was renewed.
void TTopologyWatch::OnEvent() {
    m_notifier->setEnabled(false);
    Check();
    if (m_running)
        Arm();
}

// The library may close the descriptor on the next call: the notifier goes first.
void TTopologyWatch::DropNotifier() {
    if (!m_notifier)
        return;
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
}
