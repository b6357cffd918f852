#pragma once

#include "display/BaseDisplay.h"

#include <QPointer>

#include <optional>

class TConnector;

// The box of one hardware channel: six rows, an icon by hardware type, and two connector
// bars from its right edge down to its net's base line.
class THardwareDisplay : public TBaseDisplay {
public:
    THardwareDisplay(IDisplayHost& host, int top, int left, int height);
    ~THardwareDisplay() override;

    void SetConnectorSelected(bool value) override;
    virtual void SetHwType();
    // False when the channel no longer exists.
    virtual bool Valid();
    virtual void Reset() = 0;
    virtual void KillAllClients() = 0;

    THwType HwType() const { return m_HwType; }
    TDeviceType DeviceType() const { return m_DeviceType; }
    TConnector* HConnector() const;
    TConnector* VConnector() const;

protected:
    void UpdateIcon();
    void CreateConnectors();
    // Colours the value of the status row; no colour gives the label back its normal colour.
    void ApplyStatusColor(std::optional<TColor> color);

    THwType m_HwType = htNone;

private:
    QPointer<TConnector> m_hConnector;
    QPointer<TConnector> m_vConnector;
    TDeviceType m_DeviceType = dtNone;
};
