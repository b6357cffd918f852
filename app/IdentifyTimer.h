#pragma once

#include "linapi/VornApi.h"

#include <QObject>

#include <atomic>
#include <memory>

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

    // A bench's manager is a round trip away, longer than a key may wait: there each request
    // goes off the UI thread, one at a time (a tick while one is under way asks nothing).
    void SetAskOffThread(bool offThread) { m_offThread = offThread; }

    void Start(THwHandle hw);
    // One tick: one identify request; stops at the tick count or at the first "bad handle".
    void IdentifyTimerTimer();

    bool IsActive() const;
    THwHandle Hardware() const { return m_hIdentifyHw; }
    int Count() const { return m_nIdentifyCount; }

private:
    void Answered(TLinError result);

    QTimer* IdentifyTimer;
    bool m_offThread = false;
    std::shared_ptr<std::atomic<bool>> m_asking = std::make_shared<std::atomic<bool>>(false);
    THwHandle m_hIdentifyHw = 0;
    int m_nIdentifyCount = 0;
};
