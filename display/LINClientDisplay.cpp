#include "display/LINClientDisplay.h"

#include "display/ApiText.h"
#include "display/DisplayHost.h"
#include "display/DisplayLabel.h"

#include <QLocale>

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
    switch (dm) {
    case dmQueues:
        ShowQueues();
        break;
    case dmMsgRate:
        ShowMessageRates(elapsed);
        break;
    case dmOptions:
        ShowStatusFrames();
        break;
    case dmHandles:
        ShowClientHandle();
        break;
    case dmStatus:
    case dmFilter:
    case dmNone:
        ClearInfo(1);
        ClearInfo(2);
        break;
    }
    m_LastSampleTime = now;
}

void TLINClientDisplay::ShowQueues() {
    WriteInfo(1, Host().DisplayTexts().Main_RcvQueue,
              QString::number(ClientIntOrZero(m_hClient, ClientParamReceiveQueueCount)));
    ClearInfo(2);
}

void TLINClientDisplay::ShowMessageRates(std::uint64_t elapsed) {
    const TDisplayTexts& t = Host().DisplayTexts();
    const std::int32_t rcv = ClientIntOrZero(m_hClient, ClientParamReceivedMessages);
    const std::int32_t xmt = ClientIntOrZero(m_hClient, ClientParamTransmittedMessages);
    // A counter that went back is counted from zero.
    if (rcv < m_nOldRcvMsgCnt)
        m_nOldRcvMsgCnt = 0;
    if (xmt < m_nOldXmtMsgCnt)
        m_nOldXmtMsgCnt = 0;
    if (elapsed != 0) {
        WriteInfo(1, t.Main_RcvMsgRate,
                  FormatMessageRate(MessageRate(rcv, m_nOldRcvMsgCnt, elapsed)));
        WriteInfo(2, t.Main_XmtMsgRate,
                  FormatMessageRate(MessageRate(xmt, m_nOldXmtMsgCnt, elapsed)));
    } else {
        // A blank value keeps the parameter names with their ": " until a rate exists.
        WriteInfo(1, t.Main_RcvMsgRate, QStringLiteral(" "));
        WriteInfo(2, t.Main_XmtMsgRate, QStringLiteral(" "));
    }
    m_nOldRcvMsgCnt = rcv;
    m_nOldXmtMsgCnt = xmt;
}

void TLINClientDisplay::ShowStatusFrames() {
    const TDisplayTexts& t = Host().DisplayTexts();
    std::int32_t value = 0;
    QString text;
    if (LIN_GetClientParam(m_hClient, ClientParamStatusFrames, &value, sizeof value) != LinErrOk) {
        m_StatusFrames = opError;
        text = QStringLiteral("?");
    } else if (value != 0) {
        m_StatusFrames = opActive;
        text = t.Main_On;
    } else {
        m_StatusFrames = opInactive;
        text = t.Main_Off;
    }
    WriteInfo(1, t.Main_StatusFrames, text);
    ClearInfo(2);
}

void TLINClientDisplay::ShowClientHandle() {
    WriteInfo(1, Host().DisplayTexts().Main_ClientHandle, QString::number(m_hClient));
    ClearInfo(2);
}

void TLINClientDisplay::SetStatusFrames(TOption value) {
    if (value != opActive && value != opInactive)
        return;
    if (m_hClient == 0)
        return;
    const std::uint32_t raw = value == opActive ? 1 : 0;
    m_StatusFrames =
        LIN_SetClientParam(m_hClient, ClientParamStatusFrames, raw) == LinErrOk ? value : opError;
}

void TLINClientDisplay::ResetClient() {
    LIN_ResetClient(m_hClient);
}

void TLINClientDisplay::KillClient() {
    if (m_hWnd != 0)
        ForeignWindow::PostCloseRequest(m_hWnd);
    LIN_RemoveClient(m_hClient);
}
