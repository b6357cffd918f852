#include "app/TopologyWatch.h"

#include "linapi/VornApi.h"

#include <QTimer>

TTopologyWatch::TTopologyWatch(const QTimer& pollTimer, std::function<void()> onChange,
                               QObject* parent)
    : QObject(parent), m_pollTimer(pollTimer), m_onChange(std::move(onChange)),
      m_timer(new QTimer(this)) {
    m_timer->setInterval(CheckInterval);
    connect(m_timer, &QTimer::timeout, this, &TTopologyWatch::Check);
}

void TTopologyWatch::Start() {
    m_timer->start();
}

void TTopologyWatch::Stop() {
    m_timer->stop();
}

void TTopologyWatch::PollStarting() {
    m_seen = ReadCounter();
}

void TTopologyWatch::Check() {
    if (!m_pollTimer.isActive())
        return;
    const std::optional<std::uint32_t> now = ReadCounter();
    // A manager that went away shows at the next regular poll; one that came (back) or a
    // counter that moved shows now.
    if (now && now != m_seen)
        m_onChange();
}

std::optional<std::uint32_t> TTopologyWatch::ReadCounter() const {
    std::uint32_t counter = 0;
    if (LIN_GetChangeCounter(&counter) != LinErrOk)
        return std::nullopt;
    return counter;
}
