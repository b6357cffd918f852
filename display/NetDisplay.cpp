/*
 * Lays out one diagram row: its box is centred under a base line that is parented to the diagram
 * area, and it owns the hardware and client boxes. destroyed() connections keep the pointers
 * current when a box is deleted elsewhere, and each explicit delete disconnects first.
 */
#include "display/NetDisplay.h"

#include "display/ClientDisplay.h"
#include "display/Connector.h"
#include "display/DisplayHost.h"
#include "display/HardwareDisplay.h"
#include "display/LayoutMetrics.h"

#include <algorithm>

int TNetDisplay::NetBoxLeft(int baseLineLeft, int baseLineLen) {
    // A line at 10 of length 200 gives 10 + 100 - 185 = -75 with a 370-wide box, which is raised
    // to the margin.
    const int left = baseLineLeft + baseLineLen / 2 - LayoutMetrics.NetBoxWidth / 2;
    return std::max(left, LayoutMetrics.Margin);
}

TNetDisplay::TNetDisplay(IDisplayHost& host, int baseLineTop, int baseLineLeft, int baseLineLen)
    : TBaseDisplay(host, baseLineTop + LayoutMetrics.NetBoxOffset,
                   NetBoxLeft(baseLineLeft, baseLineLen), LayoutMetrics.NetBoxHeight,
                   LayoutMetrics.NetBoxWidth, dsNet) {
    // Parented to the diagram area rather than to this box, so the destructor deletes it
    // explicitly; the QPointer reads null once the area has deleted it.
    m_baseline = new TConnector(host, host.DiagramArea());
    m_baseline->SetShadows(shLeft | shRight | shTop | shBottom);
    m_baseline->SetDisplayAlignment(daTop);
    // The line is LineWidth longer than baseLineLen and LineWidth thick.
    m_baseline->setGeometry(baseLineLeft, baseLineTop, baseLineLen + LayoutMetrics.LineWidth,
                            LayoutMetrics.LineWidth);
    m_baseline->show();
}

TNetDisplay::~TNetDisplay() {
    NotifyHostOfDestruction();
    // The boxes may already be gone if the diagram area was torn down first; the
    // destroyed() connections below have then removed them from these fields.
    if (THardwareDisplay* hardware = std::exchange(m_hardware, nullptr)) {
        QObject::disconnect(hardware, nullptr, this, nullptr);
        delete hardware;
    }
    // Takes the list out first, so the loop walks a local copy that nothing else changes.
    std::vector<TClientDisplay*> clients = std::exchange(m_clients, {});
    for (TClientDisplay* client : clients) {
        QObject::disconnect(client, nullptr, this, nullptr);
        delete client;
    }
    delete m_baseline.data();
}

void TNetDisplay::KillAllClients() {}

void TNetDisplay::SetHardware(THardwareDisplay* hardware) {
    // Setting the same box again returns early; it is neither deleted nor connected a second time.
    if (hardware == m_hardware)
        return;
    THardwareDisplay* previous = std::exchange(m_hardware, hardware);
    if (previous != nullptr) {
        // Disconnecting before delete stops the destroyed() handler from running on a box that is
        // already replaced.
        QObject::disconnect(previous, nullptr, this, nullptr);
        delete previous;
    }
    if (hardware != nullptr)
        connect(hardware, &QObject::destroyed, this,
                [this](QObject* part) { ForgetDestroyedPart(part); });
}

void TNetDisplay::AddClient(TClientDisplay* client) {
    if (client == nullptr)
        return;
    m_clients.push_back(client);
    connect(client, &QObject::destroyed, this,
            [this](QObject* part) { ForgetDestroyedPart(part); });
}

void TNetDisplay::ForgetDestroyedPart(QObject* part) {
    if (part == m_hardware)
        m_hardware = nullptr;
    // A client that was added twice is removed from every place in the list.
    std::erase(m_clients, part);
}

TConnector* TNetDisplay::Baseline() const {
    return m_baseline;
}
