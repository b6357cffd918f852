#pragma once

#include "display/DisplayTypes.h"

#include <QWidget>

class IDisplayHost;

// A bar of the diagram joining boxes: a solid rectangle in the connector colour with
// optional shadow lines on its edges and, when selected, a highlight that fades from the
// selection colour into the body colour. Colours are read from the host at every repaint.
class TConnector : public QWidget {
public:
    TConnector(IDisplayHost& host, QWidget* parent);

    TShadows Shadows() const { return m_shadows; }
    void SetShadows(TShadows value);
    bool Selected() const { return m_selected; }
    void SetSelected(bool value);
    TDisplayAlignment DisplayAlignment() const { return m_displayAlignment; }
    void SetDisplayAlignment(TDisplayAlignment value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintHighlight(class QPainter& painter, const QRect& r) const;
    void PaintShadows(class QPainter& painter, const QRect& r) const;

    IDisplayHost& m_host;
    TShadows m_shadows = 0;
    bool m_selected = false;
    TDisplayAlignment m_displayAlignment = daTop;
};
