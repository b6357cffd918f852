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

constexpr int ClientHandleCount = 255;
constexpr int HardwareScanCount = 255;
constexpr int ClientHardwareBufferSize = 512;
constexpr int HardwareClientsBufferSize = 256;
constexpr int HardwareListBufferSize = 512;

// The channels a client is connected to: the first 16-bit value of the answer.
bool QueryConnectedHardwareCount(TClientHandle client, int& count) {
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
    int Count() const { return Buffer[0]; }
    TClientHandle Client(int i) const { return Buffer[1 + i]; }
    bool Contains(TClientHandle client) const {
        const auto* first = Buffer.data() + 1;
        return std::find(first, first + Count(), client) != first + Count();
    }
};

// The builder only ever puts LIN client boxes into the nets.
TClientHandle ClientHandleOf(const TClientDisplay* box) {
    return static_cast<const TLINClientDisplay*>(box)->Handle();
}

TChannelClients QueryChannelClients(THwHandle hw) {
    TChannelClients clients;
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
    m_scrollBox.LockDrawing();
    m_scrollBox.DisableAutoRange();
    m_hardwares.clear();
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
    struct TResume {
        TMyScrollBox& box;
        ~TResume() {
            box.EnableAutoRange();
            box.UnlockDrawing();
        }
    } resume{m_scrollBox};

    m_scrollBox.SetHorzPosition(0);
    m_scrollBox.SetVertPosition(0);
    const int rowAdvance =
        M.BaseLineOffset + M.LineWidth + M.NetBoxOffset + M.NetBoxHeight + M.RowGap;
    const int baseLineLeft = M.Margin + M.HwBoxWidth + M.HwStubLength - M.LineWidth;
    int rowTop = M.Margin;
    int x = M.Margin;

    TLINNetDisplay* net = nullptr;
    for (int c = 1; c <= ClientHandleCount; ++c) {
        int channels = 0;
        if (!QueryConnectedHardwareCount(static_cast<TClientHandle>(c), channels) || channels != 0)
            continue;
        if (!net) {
            m_nets.push_back(std::make_unique<TLINNetDisplay>(m_host, rowTop + M.BaseLineOffset,
                                                              baseLineLeft, 10, true));
            net = m_nets.back().get();
        }
        net->AddClient(new TLINClientDisplay(m_host, static_cast<TClientHandle>(c), 0, rowTop, x));
        x += M.ClientBoxWidth + M.ClientGap;
    }
    if (net)
        rowTop += rowAdvance;

    std::array<THwHandle, HardwareListBufferSize / sizeof(THwHandle)> channels{};
    std::int32_t count = 0;
    if (LIN_GetAvailableHardware(channels.data(), HardwareListBufferSize, &count) == LinErrOk) {
        count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(channels.size()));
        for (int i = 0; i < count; ++i) {
            const THwHandle h = channels[i];
            const TChannelClients clients = QueryChannelClients(h);
            const int n = clients.Count();
            if (clients.Result != LinErrOk || n == 0)
                continue;
            x = M.Margin;
            const int baseLineLen = (n - 1) * (M.ClientBoxWidth + M.ClientGap) +
                                    M.ClientBoxWidth / 2 + M.HwClientGap - M.HwStubLength +
                                    M.LineWidth;
            m_nets.push_back(std::make_unique<TLINNetDisplay>(m_host, rowTop + M.BaseLineOffset,
                                                              baseLineLeft, baseLineLen, false));
            net = m_nets.back().get();
            auto* hardware = new TLINHardwareDisplay(m_host, h, rowTop + M.HwTopOffset, x);
            net->SetHardware(hardware);
            m_hardwares.push_back(hardware);
            x += M.HwBoxWidth + M.HwClientGap;
            for (int k = 0; k < n; ++k) {
                net->AddClient(new TLINClientDisplay(m_host, clients.Client(k), h, rowTop, x));
                x += M.ClientBoxWidth + M.ClientGap;
            }
            rowTop += rowAdvance;
        }
    }

    m_scrollBox.SetHorzPosition(AOldScrollPos.x());
    m_scrollBox.SetVertPosition(AOldScrollPos.y());
}
bool TLINDiagram::LINConfigChanged() const {
    // Every box on screen still valid.
    for (const auto& net : m_nets) {
        if (net->Hardware() && !net->Hardware()->Valid())
            return true;
        for (const TClientDisplay* client : net->Clients()) {
            int channels = 0;
            if (!QueryConnectedHardwareCount(ClientHandleOf(client), channels))
                return true;
            if (net->UnconnectedClients() ? channels > 0 : channels == 0)
                return true;
        }
    }

    // Channels: every channel with clients has its row, with the same members.
    for (int h = 1; h <= HardwareScanCount; ++h) {
        const TChannelClients clients = QueryChannelClients(static_cast<THwHandle>(h));
        // A failure other than "no such channel" carries no data: such a handle is taken as
        // absent rather than compared against whatever the buffer held.
        if (clients.Result != LinErrOk)
            continue;
        const int n = clients.Count();
        const auto hw =
            std::find_if(m_hardwares.begin(), m_hardwares.end(),
                         [h](const TLINHardwareDisplay* box) { return box->Handle() == h; });
        if (hw != m_hardwares.end()) {
            const auto net =
                std::find_if(m_nets.begin(), m_nets.end(), [hw](const auto& candidate) {
                    return candidate->Hardware() == static_cast<THardwareDisplay*>(*hw);
                });
            if (net == m_nets.end())
                return true;
            if (static_cast<int>((*net)->Clients().size()) != n)
                return true;
            for (const TClientDisplay* client : (*net)->Clients())
                if (!clients.Contains(ClientHandleOf(client)))
                    return true;
        } else if (n > 0) {
            return true;
        }
    }

    // Registered clients without a channel: each has its box in the top row.
    const auto unconnected = std::find_if(
        m_nets.begin(), m_nets.end(), [](const auto& net) { return net->UnconnectedClients(); });
    for (int c = 1; c <= ClientHandleCount; ++c) {
        int channels = 0;
        if (!QueryConnectedHardwareCount(static_cast<TClientHandle>(c), channels) || channels > 0)
            continue;
        if (unconnected == m_nets.end())
            return true;
        const auto& boxes = (*unconnected)->Clients();
        if (std::none_of(boxes.begin(), boxes.end(),
                         [c](const TClientDisplay* box) { return ClientHandleOf(box) == c; }))
            return true;
    }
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
    for (const auto& net : m_nets)
        total += static_cast<int>(net->Clients().size());
    return total;
}
