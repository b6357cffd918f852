#pragma once

#include "linapi/VornApi.h"

#include <QObject>

class QTimer;

// Lets a channel's hardware identify itself: it asks the API 20 times, every 250 ms, fewer when
// the channel disappears. It addresses the channel by handle, so it runs on across rebuilds of
// the diagram; starting it again, for any channel, starts the count afresh.
class TIdentifyTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int Interval = 250; // ms
    static constexpr int TickCount = 20;

    explicit TIdentifyTimer(QObject* parent);

    void Start(THwHandle hw);
    // One tick: one identify request; stops at the tick count or at the first "bad handle".
    void IdentifyTimerTimer();

    bool IsActive() const;
    THwHandle Hardware() const { return m_hIdentifyHw; }
    int Count() const { return m_nIdentifyCount; }

private:
    QTimer* IdentifyTimer;
    THwHandle m_hIdentifyHw = 0;
    int m_nIdentifyCount = 0;
};
