#include "display/LINClientDisplay.h"

#include "display/ApiText.h"
#include "display/DisplayHost.h"
#include "display/DisplayLabel.h"
#include "display/LINHardwareDisplay.h"
#include "localization/LocalizationResStrings.h"

#include <QLocale>
#include <QThreadPool>

namespace {

std::int32_t ClientIntOrZero(TClientHandle client, std::uint16_t param) {
    std::int32_t value = 0;
    if (LIN_GetClientParam(client, param, &value, sizeof value) != LinErrOk)
        return 0;
    return value;
}

} // namespace

QString FormatMessageRate(double rate) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(rate, 'f', 1);
}

double MessageRate(std::int32_t count, std::int32_t oldCount, std::uint64_t elapsed) {
    // The difference wraps like the 32-bit counters themselves.
    const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) -
                                                      static_cast<std::uint32_t>(oldCount));
    return static_cast<double>(difference) * 1000000.0 / static_cast<double>(elapsed);
}

TLINClientDisplay::TLINClientDisplay(IDisplayHost& host, TClientHandle hClient, THwHandle hHw,
                                     int top, int left)
    : TClientDisplay(host, top, left), m_hClient(hClient), m_hHw(hHw) {
    ShowName();
    ReadWindowHandle();
    ReadStatusFramesAtStart();
}

TLINClientDisplay::~TLINClientDisplay() {
    NotifyHostOfDestruction();
}

void TLINClientDisplay::ShowName() {
    char name[49] = {0};
    if (LIN_GetClientParam(m_hClient, ClientParamName, name, sizeof name) == LinErrOk)
        NameLabel()->SetCaption(ApiText(name, sizeof name));
}

void TLINClientDisplay::ReadWindowHandle() {
    std::uint64_t window = 0;
    if (LIN_GetClientParam(m_hClient, ClientParamWindowHandle, &window, sizeof window) == LinErrOk)
        m_hWnd = window;
}

void TLINClientDisplay::ReadStatusFramesAtStart() {
    std::int32_t value = 0;
    if (LIN_GetClientParam(m_hClient, ClientParamStatusFrames, &value, sizeof value) == LinErrOk)
        m_StatusFrames = value != 0 ? opActive : opInactive;
}

void TLINClientDisplay::ShowInfo(TDisplaymode dm) {
    if (dm != m_OldDisplayMode) {
        // A new view mode starts the rate computation afresh.
        m_OldDisplayMode = dm;
        m_nOldRcvMsgCnt = 0;
        m_nOldXmtMsgCnt = 0;
        m_LastSampleTime = 0;
    }
    std::uint64_t now = 0;
    std::uint64_t elapsed = 0;
    if (m_hHw != 0) {
        TLinTargetTime targetTime = 0;
        if (LIN_GetTargetTime(m_hHw, &targetTime) == LinErrOk)
            now = targetTime;
        if (m_LastSampleTime != 0)
            elapsed = now - m_LastSampleTime; // wraps when the target time went back
    }
    if (dm == dmMsgRate) {
        WriteRows(MessageRateRows(elapsed));
    } else {
        WriteRows(dm == dmNone ? TInfoRows{} : ViewRows(dm));
        SampleRatesAside(now);
    }
    m_LastSampleTime = now;
}

// Keeps the counters of the last two refreshes at hand, so that the tooltip can show the rates
// of the last refresh interval while another view is shown, without touching that view's own
// rate computation. The rates are formatted only when asked for: every poll samples them.
void TLINClientDisplay::SampleRatesAside(std::uint64_t now) {
    m_rateAsideBefore = m_rateAside;
    m_rateAside = {now, ClientIntOrZero(m_hClient, ClientParamReceivedMessages),
                   ClientIntOrZero(m_hClient, ClientParamTransmittedMessages)};
}

TInfoRows TLINClientDisplay::RatesAside() const {
    const TRateSample& last = m_rateAsideBefore;
    const TRateSample& next = m_rateAside;
    if (next.Time == 0 || last.Time == 0 || next.Time <= last.Time || next.Rcv < last.Rcv ||
        next.Xmt < last.Xmt)
        return {};
    const TDisplayTexts& t = Host().DisplayTexts();
    const std::uint64_t elapsed = next.Time - last.Time;
    return {{t.Main_RcvMsgRate, FormatMessageRate(MessageRate(next.Rcv, last.Rcv, elapsed))},
            {t.Main_XmtMsgRate, FormatMessageRate(MessageRate(next.Xmt, last.Xmt, elapsed))}};
}

TInfoRows TLINClientDisplay::ViewRows(TDisplaymode dm) {
    const TDisplayTexts& t = Host().DisplayTexts();
    switch (dm) {
    case dmQueues:
        return {{t.Main_RcvQueue,
                 QString::number(ClientIntOrZero(m_hClient, ClientParamReceiveQueueCount))}};
    case dmMsgRate:
        // Rates need two readings, so they come from the last refreshes, never from a new read.
        return m_OldDisplayMode == dmMsgRate ? ShownRows() : RatesAside();
    case dmOptions:
        return {StatusFramesRow()};
    case dmHandles:
        return {{t.Main_ClientHandle, QString::number(m_hClient)}};
    case dmStatus:
    case dmFilter:
    case dmNone:
        break;
    }
    return {};
}

QString TLINClientDisplay::Summary() {
    if (m_hHw == 0)
        return KestLoadResString(&Access_ClientUnconnected).arg(FullName());
    std::int32_t channel = 0;
    const QString number =
        LIN_GetHardwareParam(m_hHw, HwParamChannelNumber, &channel, sizeof channel) == LinErrOk
            ? QString::number(channel)
            : QStringLiteral("?");
    return KestLoadResString(&Access_ClientSummary)
        .arg(FullName(), HardwareDisplayName(m_hHw), number);
}

TInfoRows TLINClientDisplay::MessageRateRows(std::uint64_t elapsed) {
    const TDisplayTexts& t = Host().DisplayTexts();
    const std::int32_t rcv = ClientIntOrZero(m_hClient, ClientParamReceivedMessages);
    const std::int32_t xmt = ClientIntOrZero(m_hClient, ClientParamTransmittedMessages);
    // A counter that went back is counted from zero.
    if (rcv < m_nOldRcvMsgCnt)
        m_nOldRcvMsgCnt = 0;
    if (xmt < m_nOldXmtMsgCnt)
        m_nOldXmtMsgCnt = 0;
    TInfoRows rows;
    if (elapsed != 0) {
        rows = {{t.Main_RcvMsgRate, FormatMessageRate(MessageRate(rcv, m_nOldRcvMsgCnt, elapsed))},
                {t.Main_XmtMsgRate, FormatMessageRate(MessageRate(xmt, m_nOldXmtMsgCnt, elapsed))}};
    } else {
        // A blank value keeps the parameter names with their ": " until a rate exists.
        rows = {{t.Main_RcvMsgRate, QStringLiteral(" ")}, {t.Main_XmtMsgRate, QStringLiteral(" ")}};
    }
    m_nOldRcvMsgCnt = rcv;
    m_nOldXmtMsgCnt = xmt;
    return rows;
}

TInfoRow TLINClientDisplay::StatusFramesRow() {
    const TDisplayTexts& t = Host().DisplayTexts();
    std::int32_t value = 0;
    if (LIN_GetClientParam(m_hClient, ClientParamStatusFrames, &value, sizeof value) != LinErrOk) {
        m_StatusFrames = opError;
        return {t.Main_StatusFrames, QStringLiteral("?")};
    }
    m_StatusFrames = value != 0 ? opActive : opInactive;
    return {t.Main_StatusFrames, value != 0 ? t.Main_On : t.Main_Off};
}

void TLINClientDisplay::SetStatusFrames(TOption value) {
    if (value != opActive && value != opInactive)
        return;
    if (m_hClient == 0)
        return;
    const std::uint32_t raw = value == opActive ? 1 : 0;
    // A bench's manager is a round trip away: the switch goes off the UI thread there, and
    // the next poll reads back what the client has.
    if (!Host().ClientWindowsHere()) {
        QThreadPool::globalInstance()->start([client = m_hClient, raw] {
            LIN_SetClientParam(client, ClientParamStatusFrames, raw);
        });
        m_StatusFrames = value;
        return;
    }
    m_StatusFrames =
        LIN_SetClientParam(m_hClient, ClientParamStatusFrames, raw) == LinErrOk ? value : opError;
}

// A bench's manager is a round trip away, longer than a key may wait: there the commands go
// off the UI thread and the box changes at a later poll. This machine's manager answers at
// once, and the window shows the result right away.
void TLINClientDisplay::ResetClient() {
    if (Host().ClientWindowsHere())
        LIN_ResetClient(m_hClient);
    else
        QThreadPool::globalInstance()->start([client = m_hClient] { LIN_ResetClient(client); });
}

void TLINClientDisplay::KillClient() {
    if (!Host().ClientWindowsHere()) {
        QThreadPool::globalInstance()->start([client = m_hClient] { LIN_RemoveClient(client); });
        return;
    }
    if (m_hWnd != 0)
        ForeignWindow::PostCloseRequest(m_hWnd);
    LIN_RemoveClient(m_hClient);
}
