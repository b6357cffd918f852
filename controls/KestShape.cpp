#include "controls/KestShape.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

bool IsSquareShape(TShapeType shape) {
    return shape == stSquare || shape == stRoundSquare || shape == stCircle;
}

bool IsEmpty(const QRect& r) {
    return r.width() <= 0 || r.height() <= 0;
}

// Clip regions are built on pixel centres: the region of a rectangle holds
// exactly the pixels of that rectangle, a curved edge takes the pixels whose
// centres lie inside the curve. The platform's elliptic and rounded regions come
// out one pixel short on the right and bottom, which is why its clips are asked
// for one pixel larger than their outline; here the outline rectangle itself
// gives the same pixels.
// Builds a region row by row from pixel centres: `halfSpanAt(yc)` answers how
// far the shape reaches in from the left and right edges at height yc, or a
// negative value when the row is outside the shape.
template <typename Inset> QRegion RegionByRows(const QRect& area, Inset insetAt) {
    QRegion region;
    if (IsEmpty(area))
        return region;
    const double left = area.x();
    const double right = area.x() + area.width();
    for (int y = area.top(); y < area.top() + area.height(); ++y) {
        const double inset = insetAt(y + 0.5);
        if (inset < 0)
            continue;
        const int first = static_cast<int>(std::ceil(left + inset - 0.5));
        const int last = static_cast<int>(std::floor(right - inset - 0.5));
        if (last >= first)
            region += QRect(first, y, last - first + 1, 1);
    }
    return region;
}

// How far an elliptic arc with radii rx, ry lies inside its bounding box edge at
// vertical distance dy from the arc's centre row; negative when outside.
double ArcInset(double rx, double ry, double dy) {
    if (dy > ry)
        return -1;
    const double t = dy / ry;
    return rx - rx * std::sqrt(std::max(0.0, 1 - t * t));
}

QRegion RoundRectRegion(const QRect& area, int cornerDiameter) {
    if (cornerDiameter <= 1)
        return IsEmpty(area) ? QRegion() : QRegion(area);
    const double rx = std::min(cornerDiameter / 2.0, area.width() / 2.0);
    const double ry = std::min(cornerDiameter / 2.0, area.height() / 2.0);
    const double top = area.y() + ry;
    const double bottom = area.y() + area.height() - ry;
    return RegionByRows(area, [&](double yc) {
        if (yc >= top && yc <= bottom)
            return 0.0;
        return ArcInset(rx, ry, yc < top ? top - yc : yc - bottom);
    });
}

QRegion EllipseRegion(const QRect& area) {
    const double rx = area.width() / 2.0;
    const double ry = area.height() / 2.0;
    const double centre = area.y() + ry;
    return RegionByRows(area, [&](double yc) { return ArcInset(rx, ry, std::abs(yc - centre)); });
}

// A pen of w pixels on an outline pixel p covers p - w/2 .. p - w/2 + w - 1
// (the raster rule for wide pens), so inside an outline rectangle it shows
// w - w/2 pixels on the left and top edges and w/2 + 1 on the right and bottom.
QRect InsideOfPen(const QRect& outline, int penWidth) {
    const int leading = penWidth - penWidth / 2;
    const int trailing = penWidth / 2 + 1;
    return outline.adjusted(leading, leading, -trailing, -trailing);
}

// The stroke path for non-solid pens, placed so it follows the same rule.
QRectF StrokePath(const QRect& outline, int penWidth) {
    const qreal offset = (penWidth % 2 == 1) ? 0.5 : 0.0;
    return QRectF(outline.x() + offset, outline.y() + offset, outline.width() - 1,
                  outline.height() - 1);
}

QPen StrokePen(const QColor& color, int width, Qt::PenStyle style) {
    return QPen(color, width, style, Qt::SquareCap, Qt::MiterJoin);
}

void FillRegion(QPainter& painter, const QRegion& region, const QColor& color) {
    for (const QRect& r : region)
        painter.fillRect(r, color);
}

} // namespace

TKestShape::TShapeGeometry TKestShape::ComputeGeometry(TShapeType shape, int width, int height,
                                                       int penWidth, int roundRectRadius) {
    const int w = penWidth;
    int x = w / 2;
    int y = w / 2;
    int boxWidth = width - w + 1;
    int boxHeight = height - w + 1;
    if (w == 0) {
        // A zero-width pen still draws one pixel wide.
        --boxWidth;
        --boxHeight;
    }
    const int side = std::min(boxWidth, boxHeight);
    if (IsSquareShape(shape)) {
        x += (boxWidth - side) / 2;
        y += (boxHeight - side) / 2;
        boxWidth = side;
        boxHeight = side;
    }
    int diameter = 0;
    if (shape == stRoundRect || shape == stRoundSquare)
        diameter = roundRectRadius > 0 ? 2 * roundRectRadius + 1 : side / 4;
    return {QRect(x, y, boxWidth, boxHeight), diameter};
}

TKestShape::TKestShape(QWidget* parent) : QWidget(parent), m_pen(std::make_unique<TKestPen>()) {
    resize(65, 65);
    setMouseTracking(true);
    connect(m_pen.get(), &TKestPen::Changed, this, &TKestShape::StyleChanged);
}

TKestShape::~TKestShape() = default;

void TKestShape::SetShape(TShapeType shape) {
    if (shape == m_shape)
        return;
    m_shape = shape;
    update();
}

void TKestShape::SetGradient(bool gradient) {
    if (gradient == m_fGradient)
        return;
    m_fGradient = gradient;
    update();
}

void TKestShape::SetColorGradient(TColor color) {
    if (color == m_clGradient)
        return;
    m_clGradient = color;
    if (m_fGradient)
        update();
}

void TKestShape::SetGradientOrientation(TGradientOrientation orientation) {
    if (orientation == m_GradientOrientation)
        return;
    m_GradientOrientation = orientation;
    if (m_fGradient)
        update();
}

void TKestShape::SetRoundRectRadius(int radius) {
    if (radius == m_nRoundRectRadius)
        return;
    m_nRoundRectRadius = radius;
    update();
}

void TKestShape::SetPen(const TKestPen& pen) {
    m_pen->Assign(pen);
}

void TKestShape::SetColor(TColor color) {
    const bool changed = color != m_color || m_fParentColor;
    m_color = color;
    m_fParentColor = false;
    if (changed)
        update();
}

void TKestShape::SetParentColor(bool parentColor) {
    if (parentColor == m_fParentColor)
        return;
    m_fParentColor = parentColor;
    update();
}

TColor TKestShape::EffectiveColor() const {
    const QWidget* parent = parentWidget();
    if (m_fParentColor && parent != nullptr)
        return FromQColor(parent->palette().color(parent->backgroundRole()));
    return m_color;
}

void TKestShape::StyleChanged() {
    update();
}

QColor TKestShape::PenColor() const {
    return ToQColor(m_pen->Color(), palette());
}

void TKestShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}

void TKestShape::Paint(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const TShapeGeometry geometry =
        ComputeGeometry(m_shape, width(), height(), m_pen->Width(), m_nRoundRectRadius);
    switch (m_shape) {
    case stRectangle:
    case stSquare:
        FillArea(painter, geometry.bounds);
        DrawRectangleOutline(painter, geometry.bounds);
        break;
    case stRoundRect:
    case stRoundSquare:
        PaintRounded(painter, geometry);
        break;
    case stEllipse:
    case stCircle:
        PaintEllipse(painter, geometry);
        break;
    }
    painter.restore();
}

void TKestShape::FillArea(QPainter& painter, const QRect& area) {
    if (!m_fGradient) {
        FillSolid(painter, area, ColorToRGB(EffectiveColor(), palette()));
        return;
    }
    // The property names the direction of the colour run, the painter the direction of the bands.
    const TGradientOrientation bands =
        m_GradientOrientation == goVertical ? goHorizontal : goVertical;
    DrawGradient(painter, area, ColorToRGB(EffectiveColor(), palette()),
                 ColorToRGB(m_clGradient, palette()), bands, gtLinear);
}

void TKestShape::DrawRectangleOutline(QPainter& painter, const QRect& outline) {
    if (IsEmpty(outline) || m_pen->Style() == psClear)
        return;
    const int w = std::max(m_pen->Width(), 1);
    if (m_pen->QtStyle() != Qt::SolidLine) {
        painter.setPen(StrokePen(PenColor(), w, m_pen->QtStyle()));
        painter.drawRect(StrokePath(outline, w));
        return;
    }
    // Solid outlines as four bands: exact for every width.
    const int left = outline.left() - w / 2;
    const int top = outline.top() - w / 2;
    const int right =
        outline.left() + outline.width() - 1 - w / 2; // first column of the right band
    const int bottom = outline.top() + outline.height() - 1 - w / 2;
    const int spanWidth = right + w - left;
    const int spanHeight = bottom + w - top;
    const QColor color = PenColor();
    painter.fillRect(QRect(left, top, spanWidth, w), color);
    painter.fillRect(QRect(left, bottom, spanWidth, w), color);
    painter.fillRect(QRect(left, top, w, spanHeight), color);
    painter.fillRect(QRect(right, top, w, spanHeight), color);
}

void TKestShape::PaintRounded(QPainter& painter, const TShapeGeometry& geometry) {
    const int w = m_pen->Width();
    const int diameter = geometry.cornerDiameter;
    if (w <= 1) {
        const QRect& r = geometry.bounds;
        const QRegion outer = RoundRectRegion(r, diameter);
        painter.setClipRegion(outer, Qt::IntersectClip);
        FillArea(painter, r);
        if (IsEmpty(r) || m_pen->Style() == psClear)
            return;
        if (m_pen->QtStyle() == Qt::SolidLine) {
            const QRect inside = InsideOfPen(r, 1);
            FillRegion(painter, outer.subtracted(RoundRectRegion(inside, diameter - 2)),
                       PenColor());
        } else {
            painter.setPen(StrokePen(PenColor(), 1, m_pen->QtStyle()));
            const qreal radius = std::max(diameter - 1, 0) / 2.0;
            painter.drawRoundedRect(StrokePath(r, 1), radius, radius);
        }
        return;
    }
    // Wide pens: the border is the ring of pen colour left between two clips,
    // the outer one over the whole control.
    const QRect whole = rect();
    // Each clip narrows the caller's clip; the inner one replaces the outer.
    painter.save();
    painter.setClipRegion(RoundRectRegion(whole, diameter), Qt::IntersectClip);
    painter.fillRect(whole, PenColor());
    painter.restore();
    const QRect inner = whole.adjusted(w, w, -w, -w);
    if (IsEmpty(inner))
        return;
    painter.setClipRegion(RoundRectRegion(inner, diameter - w), Qt::IntersectClip);
    FillArea(painter, inner);
}

void TKestShape::PaintEllipse(QPainter& painter, const TShapeGeometry& geometry) {
    const QRect& r = geometry.bounds;
    const QRegion outer = EllipseRegion(r);
    painter.setClipRegion(outer, Qt::IntersectClip);
    FillArea(painter, r);
    if (IsEmpty(r) || m_pen->Style() == psClear)
        return;
    // The ellipse outline is drawn one pixel wider than the pen.
    const int w = m_pen->Width() + 1;
    if (m_pen->QtStyle() == Qt::SolidLine) {
        FillRegion(painter, outer.subtracted(EllipseRegion(InsideOfPen(r, w))), PenColor());
    } else {
        painter.setPen(StrokePen(PenColor(), w, m_pen->QtStyle()));
        painter.drawEllipse(StrokePath(r, w));
    }
}

void TKestShape::mousePressEvent(QMouseEvent* event) {
    // Accepted here so a click on the shape does not also reach the parent.
    event->accept();
    emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TKestShape::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    emit MouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TKestShape::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit MouseMove(event->modifiers(), event->position().toPoint());
}

void TKestShape::enterEvent(QEnterEvent* event) {
    emit MouseEnter();
    QWidget::enterEvent(event);
}

void TKestShape::leaveEvent(QEvent* event) {
    emit MouseLeave();
    QWidget::leaveEvent(event);
}
