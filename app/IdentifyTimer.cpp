#include "app/IdentifyTimer.h"

#include <QTimer>

TIdentifyTimer::TIdentifyTimer(QObject* parent) : QObject(parent), IdentifyTimer(new QTimer(this)) {
    IdentifyTimer->setInterval(Interval);
    connect(IdentifyTimer, &QTimer::timeout, this, &TIdentifyTimer::IdentifyTimerTimer);
}

void TIdentifyTimer::Start(THwHandle hw) {
    m_hIdentifyHw = hw;
    m_nIdentifyCount = 0;
    IdentifyTimer->start();
}

void TIdentifyTimer::IdentifyTimerTimer() {
    if (m_hIdentifyHw == 0)
        return;
    // Gone, or a manager that does not answer: the window does not wait on it every tick.
    const TLinError result = LIN_IdentifyHardware(m_hIdentifyHw);
    if (result == LinErrBadHandle || result == LinErrServiceTimeout)
        IdentifyTimer->stop();
    if (++m_nIdentifyCount >= TickCount)
        IdentifyTimer->stop();
}

bool TIdentifyTimer::IsActive() const {
    return IdentifyTimer->isActive();
}
