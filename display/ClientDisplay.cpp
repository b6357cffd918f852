#include "display/ClientDisplay.h"

#include "display/Connector.h"
#include "display/DisplayHost.h"
#include "display/DisplayImage.h"
#include "display/LayoutMetrics.h"

TClientDisplay::TClientDisplay(IDisplayHost& host, int top, int left)
    : TBaseDisplay(host, top, left, LayoutMetrics.ClientBoxHeight, LayoutMetrics.ClientBoxWidth,
                   dsClient) {
    LoadIcon();
    const TLayoutMetrics& m = LayoutMetrics;
    // The bar's left edge lies on the box's centre line; it overlaps the box's bottom border
    // by a pixel and ends a pixel below the top of the base line.
    m_connector = new TConnector(host, host.DiagramArea());
    m_connector->SetShadows(shLeft | shRight);
    m_connector->SetDisplayAlignment(daTop);
    m_connector->setGeometry(left + width() / 2, top + height() - 1, m.LineWidth,
                             m.BaseLineOffset - m.ClientBoxHeight + 2);
    m_connector->show();
}

TClientDisplay::~TClientDisplay() {
    NotifyHostOfDestruction();
    delete m_connector.data();
}

void TClientDisplay::LoadIcon() {
    Image()->SetPicture(Host().ObjectImage(2));
}

void TClientDisplay::SetConnectorSelected(bool value) {
    if (m_connector)
        m_connector->SetSelected(value);
}

void TClientDisplay::BringWindowToFront() {
    if (m_hWnd != 0 && Host().ClientWindowsHere())
        ForeignWindow::BringToFront(m_hWnd);
}

TConnector* TClientDisplay::Connector() const {
    return m_connector;
}
