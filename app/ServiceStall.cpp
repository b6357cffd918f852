#include "app/ServiceStall.h"

void TServiceStall::Update(uint32_t silenceMs, uint32_t allowanceMs) {
    if (silenceMs < kNoticeAfterMs + allowanceMs) {
        m_since = QDateTime();
        return;
    }
    // Kept from the first poll that noticed it, so the time shown does not wander.
    if (!m_since.isValid())
        m_since = QDateTime::currentDateTime().addMSecs(-qint64(silenceMs));
}

QString TServiceStall::Text(const QString& format) const {
    if (!Noticed())
        return QString();
    QString text = format;
    return text.replace(QStringLiteral("%s"), m_since.time().toString(QStringLiteral("HH:mm:ss")));
}
