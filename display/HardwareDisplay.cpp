/*
 * Builds a hardware channel's box: the base box in the hardware layout, an icon by hardware type
 * and style, and two connector bars on the diagram area. The bars are widgets of the diagram area,
 * not of the box, so the destructor deletes them after telling the host; the QPointers turn null
 * if the bars go first. Subclasses supply validity, reset and client removal.
 */
#include "display/HardwareDisplay.h"

#include "display/Connector.h"
#include "display/DisplayHost.h"
#include "display/DisplayImage.h"
#include "display/DisplayLabel.h"
#include "display/LayoutMetrics.h"

THardwareDisplay::THardwareDisplay(IDisplayHost& host, int top, int left, int height)
    : TBaseDisplay(host, top, left, height, LayoutMetrics.HwBoxWidth, dsHardware) {
    // In the constructor this runs only this class's version, so the type is htNone and the first
    // icon is empty.
    THardwareDisplay::SetHwType();
    UpdateIcon();
    CreateConnectors();
}

THardwareDisplay::~THardwareDisplay() {
    NotifyHostOfDestruction();
    delete m_vConnector.data();
    delete m_hConnector.data();
}

void THardwareDisplay::SetHwType() {
    m_HwType = htNone;
}

bool THardwareDisplay::Valid() {
    return false;
}

void THardwareDisplay::UpdateIcon() {
    int index = -1;
    if (m_HwType == htNetwork)
        index = Host().UIStyle() == uisDark ? 1 : 0;
    Image()->SetPicture(index != -1 ? Host().ObjectImage(index) : QPixmap());
}

void THardwareDisplay::CreateConnectors() {
    const TLayoutMetrics& m = LayoutMetrics;
    // Outside the Dark style the horizontal bar overlaps the box's right border by a pixel.
    const int d = Host().UIStyle() == uisDark ? 0 : 1;
    const int l = x(), t = y(), w = width(), h = height();

    m_hConnector = new TConnector(Host(), Host().DiagramArea());
    m_hConnector->SetDisplayAlignment(daLeft);
    m_hConnector->SetShadows(shRight | shTop | shBottom);
    // With the box at x 10, width 100, height 40 outside the Dark style, the bar starts at x 109,
    // y + 20, one pixel longer than the stub.
    m_hConnector->setGeometry(l + w - d, t + h / 2, m.HwStubLength + d, m.LineWidth);
    m_hConnector->show();

    const QRect hb = m_hConnector->geometry();
    m_vConnector = new TConnector(Host(), Host().DiagramArea());
    m_vConnector->SetDisplayAlignment(daTop);
    m_vConnector->SetShadows(shLeft | shRight);
    // The vertical bar hangs from the horizontal bar's right end, starting a pixel above its
    // bottom edge.
    m_vConnector->setGeometry(hb.x() + hb.width() - m.LineWidth, hb.y() + m.LineWidth - 1,
                              m.LineWidth,
                              m.BaseLineOffset - h / 2 - m.HwTopOffset - m.LineWidth + 2);
    m_vConnector->show();
}

void THardwareDisplay::SetConnectorSelected(bool value) {
    // Only the horizontal bar is highlighted.
    if (m_hConnector)
        m_hConnector->SetSelected(value);
}

void THardwareDisplay::ApplyStatusColor(std::optional<TColor> color) {
    TDisplayLabel* label = ValueLabel(5);
    if (label != nullptr)
        label->SetFontColor(color.value_or(Host().GetColor(etDisplayParam)));
}

TConnector* THardwareDisplay::HConnector() const {
    return m_hConnector;
}

TConnector* THardwareDisplay::VConnector() const {
    return m_vConnector;
}
