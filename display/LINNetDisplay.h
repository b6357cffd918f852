#pragma once

#include "display/NetDisplay.h"

// The net the diagram builder creates: its own box stays hidden, so on screen a LIN net is
// its base line alone; the net of clients on no channel hides its base line as well.
class TLINNetDisplay : public TNetDisplay {
public:
    TLINNetDisplay(IDisplayHost& host, int baseLineTop, int baseLineLeft, int baseLineLen,
                   bool fUnconnectedClients);
    ~TLINNetDisplay() override;

    bool UnconnectedClients() const { return m_fUnconnectedClients; }

private:
    bool m_fUnconnectedClients;
};
