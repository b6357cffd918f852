#pragma once

#include "display/BaseDisplay.h"
#include "platform/ForeignWindow.h"

#include <QPointer>

class TConnector;

// The box of one registered client: two rows and a connector bar from its bottom edge down
// to its net's base line.
class TClientDisplay : public TBaseDisplay {
public:
    TClientDisplay(IDisplayHost& host, int top, int left);
    ~TClientDisplay() override;

    void SetConnectorSelected(bool value) override;
    virtual void ResetClient() = 0;
    virtual void KillClient() = 0;

    // Restores the client's window when it is minimized or maximized and activates it;
    // nothing when no window is known.
    void BringWindowToFront();

    // The client application's window (an X11 window id), 0 when none is known.
    ForeignWindow::TWindowId WindowHandle() const { return m_hWnd; }
    TConnector* Connector() const;

protected:
    void LoadIcon();

    ForeignWindow::TWindowId m_hWnd = 0;

private:
    QPointer<TConnector> m_connector;
};
