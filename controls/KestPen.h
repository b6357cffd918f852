#pragma once

// The outline pen of the controls: colour, width in pixels and line style, with
// a notification whenever one of them changes.

#include <cstdint>

#include <QObject>
#include <Qt>

#include "controls/KestColor.h"

enum TPenStyle : std::uint8_t {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame
};

class TKestPen : public QObject {
    Q_OBJECT

public:
    explicit TKestPen(QObject* parent = nullptr);

    TColor Color() const { return m_color; }
    void SetColor(TColor color);

    // 0 draws like 1: the thinnest line the surface can show. Negative widths are taken as 0.
    int Width() const { return m_width; }
    void SetWidth(int width);

    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle style);

    // Copies colour, width and style; notifies once if anything changed.
    void Assign(const TKestPen& other);

    // The Qt line style for this pen (Qt::NoPen for psClear).
    Qt::PenStyle QtStyle() const;

signals:
    void Changed();

private:
    TColor m_color = clBlack;
    int m_width = 1;
    TPenStyle m_style = psSolid;
};
