#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// Whether the manager has been silent long enough to tell the user, and since when. A
// manager that is slow for a moment (a busy machine) changes nothing the user sees; one that
// has not answered for kNoticeAfterMs is reported until it answers again. The window keeps its
// last values meanwhile.
class TServiceStall {
public:
    static constexpr uint32_t kNoticeAfterMs = 2000;

    // One poll: how long the manager has been silent (LIN_GetServiceSilence). The local time
    // (a look at the time zone) is read only when a silence is first noticed, not every poll.
    // allowanceMs: silence that is expected (the age of a copy fetched over a far link).
    void Update(uint32_t silenceMs, uint32_t allowanceMs = 0);
    bool Noticed() const { return m_since.isValid(); }
    QDateTime Since() const { return m_since; }
    // The format with its %s replaced by the time of day the silence began; empty while
    // nothing is noticed.
    QString Text(const QString& format) const;

private:
    QDateTime m_since;
};
