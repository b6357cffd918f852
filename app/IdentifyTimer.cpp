#include "app/IdentifyTimer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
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
    if (!m_offThread) {
        Answered(LIN_IdentifyHardware(m_hIdentifyHw));
    } else if (!m_asking->exchange(true)) {
        // The answer comes back through the application object, on the UI thread, where it
        // is safe to ask whether this timer still exists.
        QThreadPool::globalInstance()->start(
            [hw = m_hIdentifyHw, asking = m_asking, self = QPointer<TIdentifyTimer>(this)] {
                const TLinError result = LIN_IdentifyHardware(hw);
                asking->store(false);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, result] {
                        if (self)
                            self->Answered(result);
                    },
                    Qt::QueuedConnection);
            });
    }
    if (++m_nIdentifyCount >= TickCount)
        IdentifyTimer->stop();
}

// Gone, or a manager that does not answer: the window does not ask it again every tick.
void TIdentifyTimer::Answered(TLinError result) {
    if (result == LinErrBadHandle || result == LinErrServiceTimeout)
        IdentifyTimer->stop();
}

bool TIdentifyTimer::IsActive() const {
    return IdentifyTimer->isActive();
}
