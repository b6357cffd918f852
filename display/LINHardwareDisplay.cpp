/*
 * Shows one LIN hardware channel as a diagram box and reads each value through
 * LIN_GetHardwareParam or LIN_GetStatus when it is polled. ShowInfo picks the view. The status
 * view comes from ReadStatus as pointers to language texts and to cached number texts. Its bus
 * error section is rebuilt only when ShowsBusErrors finds the shown one stale, and
 * m_shownBusErrors records the counts it was built from. Other views come from ViewRows and drop
 * that section and the bus colour. Reset and KillAllClients act through the client handles that
 * ConnectedClients reads, and they move slow API calls onto the global thread pool.
 */
#include "display/LINHardwareDisplay.h"

#include "display/ApiText.h"
#include "display/Connector.h"
#include "display/DisplayHost.h"
#include "display/DisplayLabel.h"
#include "display/LayoutMetrics.h"
#include "localization/LocalizationResStrings.h"
#include "platform/ForeignWindow.h"

#include <QThreadPool>

#include <array>
#include <cstring>

namespace {

// Shown for any value whose query failed; ReadStatus points to it, so it must outlive every status
// view.
const QString kUnknownValue = QStringLiteral("?");
// The mode text for a mode byte outside 0 to 2, so such a mode shows blank rather than "?".
const QString kNoText;

// Yields nullopt on any API error, so callers can tell a failed query from a value of zero.
std::optional<std::int32_t> HwInt(THwHandle hw, std::uint16_t param) {
    std::int32_t value = 0;
    if (LIN_GetHardwareParam(hw, param, &value, sizeof value) != LinErrOk)
        return std::nullopt;
    return value;
}

QString DecimalOrUnknown(const std::optional<std::int32_t>& value) {
    return value ? QString::number(*value) : kUnknownValue;
}

// Pads with zeros to at least digits hex digits, turns them upper case, then appends h: (26, 1)
// gives "1Ah" and (255, 8) gives "000000FFh".
QString HexWithSuffix(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper() +
           QLatin1Char('h');
}

QString IdNumberOrUnknown(const std::optional<std::int32_t>& id) {
    // A negative ID shows as its 32-bit two's complement, so -1 shows as "FFFFFFFFh".
    return id ? HexWithSuffix(static_cast<std::uint32_t>(*id), 1) : kUnknownValue;
}

// An unlisted type yields an empty string, which HardwareDisplayName treats as having no model
// name.
QString ModelNameOfType(std::int32_t type) {
    switch (type) {
    case 1:
        return QStringLiteral("HALM-USB Pro");
    case 2:
        return QStringLiteral("HALM-USB Pro FD");
    case 3:
        return QStringLiteral("VORN-USB");
    default:
        return QString();
    }
}

// The handles listed by HwParamConnectedClients: a count byte, then that many handles.
std::optional<std::vector<TClientHandle>> ConnectedClients(THwHandle hw) {
    std::array<std::uint8_t, 256> buffer{};
    if (LIN_GetHardwareParam(hw, HwParamConnectedClients, buffer.data(), buffer.size()) != LinErrOk)
        return std::nullopt;
    // With a count byte of 3 the handles are bytes 1 to 3; a count of 0 yields an empty list,
    // which Reset treats as nothing to do.
    const int count = std::min<int>(buffer[0], static_cast<int>(buffer.size()) - 1);
    return std::vector<TClientHandle>(buffer.begin() + 1, buffer.begin() + 1 + count);
}

} // namespace

TLINHardwareDisplay::TLINHardwareDisplay(IDisplayHost& host, THwHandle hHw, int top, int left)
    : THardwareDisplay(host, top - LayoutMetrics.InfoRowHeight, left, LayoutMetrics.HwBoxHeight),
      m_hHw(hHw) {
    // Qualified so that the call binds to this class's version, which sets m_HwType to htNetwork
    // before the icon is updated.
    TLINHardwareDisplay::SetHwType();
    UpdateIcon();
    // The vertical bar reaches one pixel below the top of the row's base line.
    TConnector* bar = VConnector();
    bar->resize(bar->width(), bar->height() + LayoutMetrics.InfoRowHeight);
    // Adds RowCount - 2 info rows, one for each row number from 3 on; ShowInfo later writes rows 1
    // to RowCount.
    for (int row = 3; row <= RowCount; ++row)
        AddInfoRow();
    ShowName();
}

TLINHardwareDisplay::~TLINHardwareDisplay() {
    NotifyHostOfDestruction();
}

void TLINHardwareDisplay::SetHwType() {
    m_HwType = htNetwork;
}

QString HardwareDisplayName(THwHandle hw) {
    // Zeroed so that a failed query or a short name leaves no stale bytes in the buffer handed to
    // ApiText.
    char name[49] = {0};
    QString text;
    if (LIN_GetHardwareParam(hw, HwParamName, name, sizeof name) == LinErrOk)
        text = ApiText(name, sizeof name);
    // The model name is used only when the API gave no name or an empty one, and the localized
    // unknown text only after that; an unnamed type 2 channel shows "HALM-USB Pro FD".
    if (text.isEmpty()) {
        if (const auto type = HwInt(hw, HwParamType))
            text = ModelNameOfType(*type);
    }
    if (text.isEmpty())
        text = KestLoadResString(&Display_HwTypeUnknown);
    return text;
}

void TLINHardwareDisplay::ShowName() {
    NameLabel()->SetCaption(HardwareDisplayName(m_hHw));
}

bool TLINHardwareDisplay::Valid() {
    TLinStatusRecord status{};
    // Only a bad handle makes the box invalid; any other status error keeps it valid.
    return LIN_GetStatus(m_hHw, &status) != LinErrBadHandle;
}

void TLINHardwareDisplay::ShowInfo(TDisplaymode dm) {
    if (dm == dmStatus) {
        // The status view colours its bus state row.
        // Written from the texts themselves: a poll copies a string only when it changed.
        const TStatusView status = ReadStatus();
        // Writes the rows one by one from the pointed-to texts, in ReadStatus's order.
        for (int row = 1; row <= RowCount; ++row)
            WriteInfo(row, *status.Params[row - 1], *status.Values[row - 1]);
        const TBusErrorCounts errors = ReadBusErrorCounts();
        // The section is rewritten only when the counts or the language's texts differ from what
        // is shown, and m_shownBusErrors then records its source; an unchanged poll writes no
        // section.
        if (!ShowsBusErrors(errors)) {
            WriteSections({BusErrorSection(errors)});
            m_shownBusErrors = errors;
        }
        ApplyStatusColor(status.BusColor);
        return;
    }
    // dmNone leaves the shown rows and sections as they are and only clears the colour. Every
    // other view replaces the rows, drops the section and forgets its counts, so the next status
    // view rebuilds it.
    if (dm != dmNone) {
        WriteRows(ViewRows(dm));
        WriteSections({});
        m_shownBusErrors.reset();
    }
    ApplyStatusColor(std::nullopt);
}

TInfoRows TLINHardwareDisplay::ViewRows(TDisplaymode dm) {
    switch (dm) {
    case dmStatus:
        // Rows copies the texts, so the result does not change with later polls.
        return ReadStatus().Rows();
    case dmFilter:
        return FilterRows();
    case dmHandles:
        return {{Host().DisplayTexts().Main_HardwareHandle, QString::number(m_hHw)}};
    case dmQueues:
    case dmMsgRate:
    case dmOptions:
    case dmNone:
        // These views have no rows for a hardware box and yield an empty list.
        break;
    }
    return {};
}

std::vector<TInfoSection> TLINHardwareDisplay::DetailSections(TDisplaymode dm) {
    if (dm != dmStatus)
        return {};
    return {BusErrorSection(ReadBusErrorCounts())};
}

QString TLINHardwareDisplay::Summary() {
    const TInfoRows rows = ReadStatus().Rows();
    // The indices follow ReadStatus's order: 2 is the channel, 3 the mode, 5 the bit rate and 4
    // the bus state.
    return KestLoadResString(&Access_HardwareSummary)
        .arg(rows[2].Value, FullName(), rows[3].Value, rows[5].Value, rows[4].Value);
}

TInfoRows TLINHardwareDisplay::TStatusView::Rows() const {
    TInfoRows rows;
    // Every Params and Values entry must be set before this is called, since each one is
    // dereferenced.
    for (int i = 0; i < RowCount; ++i)
        rows.push_back({*Params[i], *Values[i]});
    return rows;
}

TLINHardwareDisplay::TStatusView TLINHardwareDisplay::ReadStatus() const {
    const TDisplayTexts& t = Host().DisplayTexts();
    TStatusView view;
    view.Params = {&t.Main_HardwareID, &t.Main_Device, &t.Main_Channel,
                   &t.Main_Mode,       &t.Main_Status, &t.Main_BitRate};
    // The number texts are members, so these pointers stay valid after return. A later ReadStatus
    // that reads a new value rewrites the very text an older view points to.
    view.Values[0] = &m_idText.Of(HwInt(m_hHw, HwParamIdNumber), IdNumberOrUnknown);
    view.Values[1] = &m_deviceText.Of(HwInt(m_hHw, HwParamDeviceNumber), DecimalOrUnknown);
    view.Values[2] = &m_channelText.Of(HwInt(m_hHw, HwParamChannelNumber), DecimalOrUnknown);

    std::array<std::uint8_t, 4> mode{};
    const QString* modeText = &kUnknownValue;
    // Only the first of the four mode bytes is read. A failed query leaves "?", and an unknown
    // byte gives a blank text.
    if (LIN_GetHardwareParam(m_hHw, HwParamMode, mode.data(), mode.size()) == LinErrOk) {
        switch (mode[0]) {
        case 0:
            modeText = &t.Main_ModeNone;
            break;
        case 1:
            modeText = &t.Main_ModeSlave;
            break;
        case 2:
            modeText = &t.Main_ModeMaster;
            break;
        default:
            modeText = &kNoText;
        }
    }
    view.Values[3] = modeText;

    TLinStatusRecord status{};
    const QString* busText = &kUnknownValue;
    // BusColor stays unset on a failed query or an unlisted bus state, which then also shows "?";
    // a short to ground gets the error colour and a bus that is not initialized gets the warning
    // colour.
    if (LIN_GetStatus(m_hHw, &status) == LinErrOk) {
        switch (status.BusState) {
        case LinBusNotInitialized:
            busText = &t.Main_NotInitialized;
            view.BusColor = Host().GetColor(etStatusWarning);
            break;
        case LinBusAutoBaudRate:
            busText = &t.Main_AutoBaudrate;
            view.BusColor = Host().GetColor(etStatusOk);
            break;
        case LinBusActive:
            busText = &t.Main_Active;
            view.BusColor = Host().GetColor(etStatusOk);
            break;
        case LinBusSleep:
            busText = &t.Main_Sleeping;
            view.BusColor = Host().GetColor(etStatusOk);
            break;
        case LinBusShortGround:
            busText = &t.Main_Shorted;
            view.BusColor = Host().GetColor(etStatusError);
            break;
        default:
            break;
        }
    }
    view.Values[4] = busText;
    view.Values[5] = &m_bitRateText.Of(HwInt(m_hHw, HwParamBitRate), DecimalOrUnknown);
    return view;
}

TInfoRows TLINHardwareDisplay::FilterRows() const {
    const TDisplayTexts& t = Host().DisplayTexts();
    // The 64-bit filter is split into two 8-digit halves: mask 0x00000000FFFFFFFF shows upper
    // 00000000h and lower FFFFFFFFh, and both rows show "?" when the query fails.
    std::uint64_t mask = 0;
    const bool ok =
        LIN_GetHardwareParam(m_hHw, HwParamMessageFilter, &mask, sizeof mask) == LinErrOk;
    return {{t.Main_FilterUpper,
             ok ? HexWithSuffix(static_cast<std::uint32_t>(mask >> 32), 8) : kUnknownValue},
            {t.Main_FilterLower,
             ok ? HexWithSuffix(static_cast<std::uint32_t>(mask), 8) : kUnknownValue}};
}

namespace {

// The row names in the order of the counts; BusErrorSection and ShowsBusErrors both index by this
// order.
std::array<const QString*, LIN_BUS_ERROR_KINDS> BusErrorNames(const TDisplayTexts& t) {
    return {&t.Main_BusErrorNoResponse, &t.Main_BusErrorChecksum, &t.Main_BusErrorParity,
            &t.Main_BusErrorFraming,    &t.Main_BusErrorBit,      &t.Main_BusErrorShorted};
}

} // namespace

TLINHardwareDisplay::TBusErrorCounts TLINHardwareDisplay::ReadBusErrorCounts() const {
    TBusErrorCounts errors;
    // The API writes straight into Counts, and Ok records whether it reported success.
    errors.Ok = LIN_GetHardwareParam(m_hHw, HwParamErrorCounters, errors.Counts.data(),
                                     sizeof errors.Counts) == LinErrOk;
    return errors;
}

// The counts since the channel was plugged or reset, in the order of the error codes; "?" for
// each when the query fails, as for the status rows.
TInfoSection TLINHardwareDisplay::BusErrorSection(const TBusErrorCounts& errors) const {
    const TDisplayTexts& t = Host().DisplayTexts();
    const auto names = BusErrorNames(t);
    TInfoSection section{t.Main_BusErrors, {}};
    // The third value of each row is true only for a count that was read successfully and is
    // nonzero.
    for (std::size_t kind = 0; kind < names.size(); ++kind)
        section.Rows.push_back(
            {*names[kind], errors.Ok ? QString::number(errors.Counts[kind]) : kUnknownValue,
             errors.Ok && errors.Counts[kind] != 0});
    return section;
}

// Most polls read the counts they read before: the section shown is then kept as it is,
// unless the language changed its texts.
bool TLINHardwareDisplay::ShowsBusErrors(const TBusErrorCounts& errors) const {
    // Counts that differ from the recorded ones (or no recorded counts at all), or any number of
    // shown sections other than one, mean the section must be rebuilt.
    if (m_shownBusErrors != errors || ShownSections().size() != 1)
        return false;
    const TDisplayTexts& t = Host().DisplayTexts();
    const TInfoSection& shown = ShownSections().front();
    const auto names = BusErrorNames(t);
    // The heading and each row name are compared with the current texts, so a change of language
    // forces a rebuild even when the counts are equal.
    if (shown.Heading != t.Main_BusErrors || shown.Rows.size() != names.size())
        return false;
    for (std::size_t kind = 0; kind < names.size(); ++kind)
        if (shown.Rows[kind].Param != *names[kind])
            return false;
    return true;
}

void TLINHardwareDisplay::Reset() {
    // Only the first client's handle is used. The reset is synchronous when client windows are
    // here; otherwise it runs on the thread pool, and the task captures the handles by value, so
    // the box may be destroyed before it runs.
    const auto clients = ConnectedClients(m_hHw);
    if (!clients || clients->empty())
        return;
    // Off the UI thread where the manager is a bench's, a round trip away.
    if (Host().ClientWindowsHere())
        LIN_ResetHardware(clients->front(), m_hHw);
    else
        QThreadPool::globalInstance()->start(
            [client = clients->front(), hw = m_hHw] { LIN_ResetHardware(client, hw); });
}

// Each removal is a round trip: against a slow manager (a busy or far-away one) they add up
// beyond a poll period, so they go on off the UI thread, in order, and stop at the first call
// that timed out. The close requests go first, from here; the boxes go at a later poll.
void TLINHardwareDisplay::KillAllClients() {
    const auto clients = ConnectedClients(m_hHw);
    if (!clients)
        return;
    for (const TClientHandle client : *clients) {
        // Close requests are posted only while client windows are here; otherwise the loop ends at
        // once and only the removals run.
        if (!Host().ClientWindowsHere())
            break;
        std::int32_t window = 0;
        // A failed query or a window handle of 0 means that no close request is posted for that
        // client.
        if (LIN_GetClientParam(client, ClientParamWindowHandle, &window, sizeof window) ==
                LinErrOk &&
            window != 0)
            ForeignWindow::PostCloseRequest(static_cast<std::uint32_t>(window));
    }
    // The task takes a copy of the list and no pointer to the box; on an empty list it does
    // nothing.
    QThreadPool::globalInstance()->start([clients = *clients] {
        for (const TClientHandle client : clients)
            if (LIN_RemoveClient(client) == LinErrServiceTimeout)
                return;
    });
}

bool TLINHardwareDisplay::Identify() {
    // Any API error yields false, not only a refusal.
    return LIN_IdentifyHardware(m_hHw) == LinErrOk;
}
