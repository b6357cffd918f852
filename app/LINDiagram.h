#pragma once

#include "display/DisplayTypes.h"
#include "linapi/VornApi.h"

#include <QPoint>

#include <array>
#include <bitset>
#include <memory>
#include <vector>

class IDisplayHost;
class TBaseDisplay;
class TLINHardwareDisplay;
class TLINNetDisplay;
class TMyScrollBox;

// The diagram of nets, hardware boxes and client boxes as the LIN API describes it: built
// afresh from the API, compared with it at every poll, and freed as a whole. The nets own
// their boxes; the hardware list only points into them.
class TLINDiagram {
public:
    TLINDiagram(IDisplayHost& host, TMyScrollBox& scrollBox);
    ~TLINDiagram();
    TLINDiagram(const TLINDiagram&) = delete;
    TLINDiagram& operator=(const TLINDiagram&) = delete;

    // One row of unconnected clients first, then one row per channel with clients; the
    // scroll position is restored afterwards.
    void CreateLINDisplay(const QPoint& AOldScrollPos);
    void FreeDisplay();
    // True when any box on screen no longer matches the API, or the API lists a client or a
    // channel with clients that has no box.
    bool LINConfigChanged() const;

    // Lets every box refresh its values for the view mode.
    void ShowLINInfos(TDisplaymode mode);
    int ClientCount() const;
    int HardwareCount() const { return static_cast<int>(m_hardwares.size()); }

    const std::vector<std::unique_ptr<TLINNetDisplay>>& Nets() const { return m_nets; }
    const std::vector<TLINHardwareDisplay*>& Hardwares() const { return m_hardwares; }

private:
    static constexpr int ClientHandleCount = 255;
    // Per client handle: the number of its channels, or -1 where no client answers.
    using TClientChannelCounts = std::array<int, ClientHandleCount + 1>;

    static TClientChannelCounts QueryClientChannelCounts();
    bool ChannelRowsChanged() const;
    bool UnconnectedRowChanged(const TClientChannelCounts& channelsOf) const;

    IDisplayHost& m_host;
    TMyScrollBox& m_scrollBox;
    std::vector<std::unique_ptr<TLINNetDisplay>> m_nets;
    std::vector<TLINHardwareDisplay*> m_hardwares;
    // The change test's indexes, so that one poll stays linear in channels x clients: the
    // net of each channel handle, and which clients have a box in the unconnected row.
    std::array<const TLINNetDisplay*, 256> m_netOfHardware{};
    std::bitset<256> m_unconnectedBoxes;
};
