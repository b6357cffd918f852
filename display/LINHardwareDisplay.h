#pragma once

#include "display/HardwareDisplay.h"
#include "linapi/VornApi.h"

// The box of one LIN hardware channel; reads every value through the LIN API. API failures
// are never raised: a failed query shows "?" and a failed command changes nothing.
class TLINHardwareDisplay : public THardwareDisplay {
public:
    // `top` is the row's top plus HwTopOffset; the box itself starts InfoRowHeight above.
    TLINHardwareDisplay(IDisplayHost& host, THwHandle hHw, int top, int left);
    ~TLINHardwareDisplay() override;

    THwHandle Handle() const { return m_hHw; }

    void ShowInfo(TDisplaymode dm) override;
    void SetHwType() override;
    bool Valid() override;
    // Resets the channel through its first connected client.
    void Reset() override;
    // Asks every client on the channel to close its window and removes it from the API.
    void KillAllClients() override;

    // Asks the channel's hardware to identify itself (blink); false when the API refused.
    bool Identify();

private:
    void ShowName();
    void ShowStatus();
    void ShowFilter();
    void ShowHandles();
    void ClearAllRows();

    THwHandle m_hHw;
};
