/*
 * Holds an outline's colour, width and style, and emits Changed only when a stored value actually
 * changes. Assign copies all three and emits at most once; QtStyle maps the style to a Qt line
 * style for drawing.
 */
#include "controls/KestPen.h"

#include <algorithm>

TKestPen::TKestPen(QObject* parent) : QObject(parent) {}

void TKestPen::SetColor(TColor color) {
    if (color == m_color)
        return;
    m_color = color;
    emit Changed();
}

void TKestPen::SetWidth(int width) {
    // Negative widths become 0 before the comparison, so SetWidth(-3) on a zero-width pen emits
    // nothing.
    width = std::max(width, 0);
    if (width == m_width)
        return;
    m_width = width;
    emit Changed();
}

void TKestPen::SetStyle(TPenStyle style) {
    if (style == m_style)
        return;
    m_style = style;
    emit Changed();
}

void TKestPen::Assign(const TKestPen& other) {
    if (&other == this)
        return;
    // The comparison runs before copying, so several differences give one Changed and identical
    // values give none.
    const bool differs =
        other.m_color != m_color || other.m_width != m_width || other.m_style != m_style;
    m_color = other.m_color;
    m_width = other.m_width;
    m_style = other.m_style;
    if (differs)
        emit Changed();
}

Qt::PenStyle TKestPen::QtStyle() const {
    switch (m_style) {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    case psSolid:
    // psInsideFrame draws as a plain solid line here, like psSolid.
    case psInsideFrame:
        break;
    }
    return Qt::SolidLine;
}
