/*
 * Builds the diagram from what the LIN API reports and later tests whether the API still agrees
 * with it. CreateLINDisplay expects the state that FreeDisplay leaves: no nets, and empty
 * m_netOfHardware and m_unconnectedBoxes. It skips any channel already in m_netOfHardware, so
 * calling it without freeing first would drop rows. The change test reads each client's channel
 * count once, then goes through the boxes on screen and finally looks for API items that have no
 * box. It uses the two indexes filled during the build to do this.
 */
#include "app/LINDiagram.h"

#include "app/MyScrollBox.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/LayoutMetrics.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The channel handles that are scanned run from 1 to this value; handle 0 is never queried.
constexpr int HardwareScanCount = 255;
constexpr int ClientHardwareBufferSize = 512;
constexpr int HardwareClientsBufferSize = 256;
constexpr int HardwareListBufferSize = 512;

// The channels a client is connected to: the first 16-bit value of the answer.
bool QueryConnectedHardwareCount(TClientHandle client, int& count) {
    // Zeroed, so bytes the API does not write read as 0. memcpy reads the 16-bit count without
    // relying on the buffer's type or alignment.
    alignas(THwHandle) std::array<unsigned char, ClientHardwareBufferSize> buffer{};
    if (LIN_GetClientParam(client, ClientParamConnectedHardware, buffer.data(),
                           ClientHardwareBufferSize) != LinErrOk)
        return false;
    std::uint16_t n = 0;
    std::memcpy(&n, buffer.data(), sizeof n);
    count = n;
    return true;
}

// The clients connected to a channel: a count byte, then that many handles.
struct TChannelClients {
    TLinError Result = LinErrOk;
    std::array<unsigned char, HardwareClientsBufferSize> Buffer{};
    // The count is a single byte, so at most 255 clients, and each handle is one byte, so
    // Client(254) reads the buffer's last byte.
    int Count() const { return Buffer[0]; }
    TClientHandle Client(int i) const { return Buffer[1 + i]; }
    std::bitset<256> Members() const {
        // A handle the API lists twice sets the same bit, so it counts once here.
        std::bitset<256> members;
        for (int i = 0; i < Count(); ++i)
            members.set(Client(i));
        return members;
    }
};

// The builder only ever puts LIN client boxes into the nets.
TClientHandle ClientHandleOf(const TClientDisplay* box) {
    return static_cast<const TLINClientDisplay*>(box)->Handle();
}

TChannelClients QueryChannelClients(THwHandle hw) {
    TChannelClients clients;
    // Result is kept so that callers can skip a failed read instead of using Buffer, which starts
    // zeroed.
    clients.Result = LIN_GetHardwareParam(hw, HwParamConnectedClients, clients.Buffer.data(),
                                          HardwareClientsBufferSize);
    return clients;
}

} // namespace

TLINDiagram::TLINDiagram(IDisplayHost& host, TMyScrollBox& scrollBox)
    : m_host(host), m_scrollBox(scrollBox) {}

TLINDiagram::~TLINDiagram() {
    FreeDisplay();
}

void TLINDiagram::FreeDisplay() {
    // The hardware list and the index only point into the nets, so they are emptied before the
    // nets that own the boxes are destroyed. Drawing and auto range are stopped while the boxes
    // go.
    m_scrollBox.LockDrawing();
    m_scrollBox.DisableAutoRange();
    m_hardwares.clear();
    // This must be cleared: CreateLINDisplay skips every channel that still has an entry here.
    m_netOfHardware.fill(nullptr);
    m_unconnectedBoxes.reset();
    for (auto& net : m_nets)
        net.reset();
    m_nets.clear();
    m_scrollBox.EnableAutoRange();
    m_scrollBox.UnlockDrawing();
}

void TLINDiagram::CreateLINDisplay(const QPoint& AOldScrollPos) {
    const TLayoutMetrics& M = LayoutMetrics;
    m_scrollBox.LockDrawing();
    m_scrollBox.DisableAutoRange();
    // Turns auto range and drawing back on however the build ends, including when the API or an
    // allocation throws.
    struct TResume {
        TMyScrollBox& box;
        ~TResume() {
            box.EnableAutoRange();
            box.UnlockDrawing();
        }
    } resume{m_scrollBox};

    m_scrollBox.SetHorzPosition(0);
    m_scrollBox.SetVertPosition(0);
    // The vertical step from one row to the next.
    const int rowAdvance =
        M.BaseLineOffset + M.LineWidth + M.NetBoxOffset + M.NetBoxHeight + M.RowGap;
    // The base line starts at the end of the hardware box's stub, overlapping it by one line
    // width.
    const int baseLineLeft = M.Margin + M.HwBoxWidth + M.HwStubLength - M.LineWidth;
    int rowTop = M.Margin;
    int x = M.Margin;

    TLINNetDisplay* net = nullptr;
    for (int c = 1; c <= ClientHandleCount; ++c) {
        int channels = 0;
        // A client whose query fails is taken as absent; one that has channels appears in those
        // channels' rows instead.
        if (!QueryConnectedHardwareCount(static_cast<TClientHandle>(c), channels) || channels != 0)
            continue;
        // The top row's net is only created once a first unconnected client turns up, so with none
        // there is no row and rowTop does not move.
        if (!net) {
            m_nets.push_back(std::make_unique<TLINNetDisplay>(m_host, rowTop + M.BaseLineOffset,
                                                              baseLineLeft, 10, true));
            net = m_nets.back().get();
        }
        // Hardware handle 0 is one the channel scan never uses.
        net->AddClient(new TLINClientDisplay(m_host, static_cast<TClientHandle>(c), 0, rowTop, x));
        m_unconnectedBoxes.set(c);
        x += M.ClientBoxWidth + M.ClientGap;
    }
    if (net)
        rowTop += rowAdvance;

    std::array<THwHandle, HardwareListBufferSize / sizeof(THwHandle)> channels{};
    std::int32_t count = 0;
    if (LIN_GetAvailableHardware(channels.data(), HardwareListBufferSize, &count) == LinErrOk) {
        // Stops a count from the manager that is larger than the array from reading past it. With
        // 4-byte handles the array holds 128, so a count of 300 is cut to 128.
        count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(channels.size()));
        for (int i = 0; i < count; ++i) {
            const THwHandle h = channels[i];
            // The list comes from the manager: a handle the scan cannot reach, or one listed
            // twice, gets no row (and no slot in m_netOfHardware).
            if (h < 1 || h > HardwareScanCount || m_netOfHardware[h])
                continue;
            const TChannelClients clients = QueryChannelClients(h);
            const int n = clients.Count();
            // A channel with no clients, or whose read failed, gets no row and no index entry. If
            // it later reports clients, ChannelRowsChanged sees that as a change.
            if (clients.Result != LinErrOk || n == 0)
                continue;
            x = M.Margin;
            // Makes the base line end at the middle of the last client box: baseLineLeft plus this
            // length equals Margin + HwBoxWidth + HwClientGap + (n - 1) × (ClientBoxWidth +
            // ClientGap) + ClientBoxWidth / 2.
            const int baseLineLen = (n - 1) * (M.ClientBoxWidth + M.ClientGap) +
                                    M.ClientBoxWidth / 2 + M.HwClientGap - M.HwStubLength +
                                    M.LineWidth;
            m_nets.push_back(std::make_unique<TLINNetDisplay>(m_host, rowTop + M.BaseLineOffset,
                                                              baseLineLeft, baseLineLen, false));
            net = m_nets.back().get();
            auto* hardware = new TLINHardwareDisplay(m_host, h, rowTop + M.HwTopOffset, x);
            net->SetHardware(hardware);
            m_hardwares.push_back(hardware);
            m_netOfHardware[h] = net;
            x += M.HwBoxWidth + M.HwClientGap;
            for (int k = 0; k < n; ++k) {
                net->AddClient(new TLINClientDisplay(m_host, clients.Client(k), h, rowTop, x));
                x += M.ClientBoxWidth + M.ClientGap;
            }
            rowTop += rowAdvance;
        }
    }

    // The build runs with the view at the origin; the position saved by the caller is put back
    // afterwards.
    m_scrollBox.SetHorzPosition(AOldScrollPos.x());
    m_scrollBox.SetVertPosition(AOldScrollPos.y());
}
// How many channels each client handle is connected to, -1 where no client answers: one read
// per handle serves both the boxes' check and the unconnected row's.
TLINDiagram::TClientChannelCounts TLINDiagram::QueryClientChannelCounts() {
    TClientChannelCounts counts;
    // Handle 0 is never queried, so its entry stays -1, like every handle whose client does not
    // answer.
    counts.fill(-1);
    for (int c = 1; c <= ClientHandleCount; ++c) {
        int channels = 0;
        if (QueryConnectedHardwareCount(static_cast<TClientHandle>(c), channels))
            counts[c] = channels;
    }
    return counts;
}

bool TLINDiagram::LINConfigChanged() const {
    const TClientChannelCounts channelsOf = QueryClientChannelCounts();
    // Every box on screen still valid.
    for (const auto& net : m_nets) {
        // The top row's net has no hardware box, hence the null check.
        if (net->Hardware() && !net->Hardware()->Valid())
            return true;
        for (const TClientDisplay* client : net->Clients()) {
            const int channels = channelsOf[ClientHandleOf(client)];
            if (channels < 0)
                return true;
            // Each box must still sit in the right kind of row. A client in the unconnected row
            // that now has a channel is a change, and so is a client in a channel row that now has
            // none.
            if (net->UnconnectedClients() ? channels > 0 : channels == 0)
                return true;
        }
    }
    // The loop above catches boxes that have gone wrong; these two calls catch API items that have
    // no box yet.
    return ChannelRowsChanged() || UnconnectedRowChanged(channelsOf);
}

// Every channel with clients has its row, with the same members.
bool TLINDiagram::ChannelRowsChanged() const {
    for (int h = 1; h <= HardwareScanCount; ++h) {
        const TChannelClients clients = QueryChannelClients(static_cast<THwHandle>(h));
        // A failure other than "no such channel" carries no data: such a handle is taken as
        // absent rather than compared against whatever the buffer held.
        if (clients.Result != LinErrOk)
            continue;
        const int n = clients.Count();
        const TLINNetDisplay* net = m_netOfHardware[h];
        if (!net) {
            if (n > 0)
                return true;
            continue;
        }
        // An equal count, together with every box's client being a member, means the API lists no
        // client this row lacks, provided it lists each client only once.
        if (static_cast<int>(net->Clients().size()) != n)
            return true;
        const std::bitset<256> members = clients.Members();
        for (const TClientDisplay* client : net->Clients())
            if (!members.test(ClientHandleOf(client)))
                return true;
    }
    return false;
}

// Registered clients without a channel: each has its box in the top row.
bool TLINDiagram::UnconnectedRowChanged(const TClientChannelCounts& channelsOf) const {
    // Only missing boxes are checked here: a box whose client has gained a channel was already
    // caught in LINConfigChanged.
    for (int c = 1; c <= ClientHandleCount; ++c)
        if (channelsOf[c] == 0 && !m_unconnectedBoxes.test(c))
            return true;
    return false;
}

void TLINDiagram::ShowLINInfos(TDisplaymode mode) {
    for (const auto& net : m_nets) {
        if (net->Hardware())
            net->Hardware()->ShowInfo(mode);
        for (TClientDisplay* client : net->Clients())
            client->ShowInfo(mode);
    }
}

int TLINDiagram::ClientCount() const {
    int total = 0;
    // This includes the boxes in the unconnected row.
    for (const auto& net : m_nets)
        total += static_cast<int>(net->Clients().size());
    return total;
}
