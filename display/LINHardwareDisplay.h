#pragma once

#include "display/HardwareDisplay.h"
#include "linapi/VornApi.h"

#include <optional>

// The box of one LIN hardware channel; reads every value through the LIN API. API failures
// are never raised: a failed query shows "?" and a failed command changes nothing.
class TLINHardwareDisplay : public THardwareDisplay {
public:
    // `top` is the row's top plus HwTopOffset; the box itself starts InfoRowHeight above.
    TLINHardwareDisplay(IDisplayHost& host, THwHandle hHw, int top, int left);
    ~TLINHardwareDisplay() override;

    THwHandle Handle() const { return m_hHw; }

    void ShowInfo(TDisplaymode dm) override;
    TInfoRows ViewRows(TDisplaymode dm) override;
    // The status view's bus error counts, one row per kind of error.
    std::vector<TInfoSection> DetailSections(TDisplaymode dm) override;
    // "Channel 1 of VORN-USB, Master, 19200 bit/s, Active" in the current language.
    QString Summary() override;
    void SetHwType() override;
    bool Valid() override;
    // Resets the channel through its first connected client.
    void Reset() override;
    // Asks every client on the channel to close its window and removes it from the API.
    void KillAllClients() override;

    // Asks the channel's hardware to identify itself (blink); false when the API refused.
    bool Identify();

private:
    struct TStatusView {
        TInfoRows Rows; // ID, device, channel, mode, bus state, bit rate
        std::optional<TColor> BusColor;
    };

    void ShowName();
    TStatusView ReadStatus() const;
    TInfoRows FilterRows() const;
    TInfoSection BusErrorSection() const;

    THwHandle m_hHw;
};

// The name a channel's box shows: its own name, else its model's, else "Unknown".
QString HardwareDisplayName(THwHandle hw);
