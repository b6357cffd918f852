/*
 * Builds a net whose own box, icon, name and first parameter label are hidden from the start; the
 * base line is hidden too for the unconnected-clients net.
 */
#include "display/LINNetDisplay.h"

#include "display/Connector.h"
#include "display/DisplayImage.h"
#include "display/DisplayLabel.h"

TLINNetDisplay::TLINNetDisplay(IDisplayHost& host, int baseLineTop, int baseLineLeft,
                               int baseLineLen, bool fUnconnectedClients)
    : TNetDisplay(host, baseLineTop, baseLineLeft, baseLineLen),
      m_fUnconnectedClients(fUnconnectedClients) {
    hide();
    Image()->hide();
    NameLabel()->hide();
    ParamLabel(1)->hide();
    if (fUnconnectedClients)
        Baseline()->hide();
}

TLINNetDisplay::~TLINNetDisplay() {
    NotifyHostOfDestruction();
}
