#pragma once

#include "display/BaseDisplay.h"

#include <QPointer>

#include <vector>

class TConnector;
class THardwareDisplay;
class TClientDisplay;

// One row of the diagram: owns its hardware box (if any), its client boxes and the base line
// their connectors run into. Its own box, centred below the base line, shows a name and a
// one-line summary.
class TNetDisplay : public TBaseDisplay {
public:
    TNetDisplay(IDisplayHost& host, int baseLineTop, int baseLineLeft, int baseLineLen);
    // Frees the hardware box, then the client boxes in list order, then the base line, then
    // the net's own labels and icon.
    ~TNetDisplay() override;

    // The net's kill-all has no action of its own: LIN nets never show their box, so the
    // command cannot be reached.
    virtual void KillAllClients();

    TConnector* Baseline() const;
    THardwareDisplay* Hardware() const { return m_hardware; }
    // Takes ownership; a hardware box set before is freed.
    void SetHardware(THardwareDisplay* hardware);
    // The client boxes in the order they were added.
    const std::vector<TClientDisplay*>& Clients() const { return m_clients; }
    // Appends a client box and takes ownership of it.
    void AddClient(TClientDisplay* client);

    // The left edge of a net box under a base line: centred, but never left of the margin.
    static int NetBoxLeft(int baseLineLeft, int baseLineLen);

private:
    void ForgetDestroyedPart(QObject* part);

    QPointer<TConnector> m_baseline;
    std::vector<TClientDisplay*> m_clients;
    THardwareDisplay* m_hardware = nullptr;
};
