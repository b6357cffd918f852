#include "display/Connector.h"

#include "controls/KestGradient.h"
#include "display/DisplayHost.h"

#include <QPainter>

TConnector::TConnector(IDisplayHost& host, QWidget* parent) : QWidget(parent), m_host(host) {
    // Not marked opaque although it paints every pixel: a connector that takes the place of
    // one of the previous diagram, built while the diagram area is hidden, was then left out
    // of the repaint, and the old bar stayed on screen (a style change shows it: new colours
    // and line width on the same places).
}

void TConnector::SetShadows(TShadows value) {
    if (m_shadows != value) {
        m_shadows = value;
        update();
    }
}

void TConnector::SetSelected(bool value) {
    // Always repaint: the colour scheme may have changed since the last paint.
    m_selected = value;
    update();
}

void TConnector::SetDisplayAlignment(TDisplayAlignment value) {
    if (m_displayAlignment != value) {
        m_displayAlignment = value;
        update();
    }
}

void TConnector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    FillSolid(painter, r, m_host.GetColor(etConnectorBody));
    if (m_selected)
        PaintHighlight(painter, r);
    if (m_host.UIStyle() == uisDark)
        return; // the Dark style draws no shadow lines
    PaintShadows(painter, r);
}

void TConnector::PaintHighlight(QPainter& painter, const QRect& r) const {
    QRect s = r;
    if (m_displayAlignment == daTop)
        s.setBottom(r.top() + r.height() / 2 - 1); // only the upper half of a vertical bar
    DrawGradient(painter, s, m_host.GetColor(etBoxSelected), m_host.GetColor(etConnectorBody),
                 m_displayAlignment == daTop ? goHorizontal : goVertical, gtRound2);
}

void TConnector::PaintShadows(QPainter& painter, const QRect& r) const {
    // Each line covers its start point up to, not including, its end point; with exclusive
    // right/bottom edges that is a one-pixel-wide rectangle along the edge.
    const int left = r.left();
    const int top = r.top();
    const int right = r.left() + r.width();  // exclusive
    const int bottom = r.top() + r.height(); // exclusive
    const TColor topLeft = m_host.GetColor(etConnectorTopLeft);
    const TColor bottomRight = m_host.GetColor(etConnectorBottomRight);
    if (m_shadows & shLeft)
        FillSolid(painter, QRect(left, top, 1, bottom - top), topLeft);
    if (m_shadows & shTop)
        FillSolid(painter, QRect(left, top, right - left, 1), topLeft);
    if (m_shadows & shRight)
        FillSolid(painter, QRect(right - 1, top, 1, bottom - top), bottomRight);
    if (m_shadows & shBottom)
        FillSolid(painter, QRect(left, bottom - 1, right - left, 1), bottomRight);
}
