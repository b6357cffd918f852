// Painting of TKestMDITabSet: background, what lies under the tabs, and the tab routines of
// the classic and the strip styles.

#include "controls/KestMDITabSet.h"

#include <cstdlib>
#include <initializer_list>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include "controls/KestGradient.h"

namespace {

QColor Rgb(std::uint32_t rrggbb) {
    // Takes a colour as 0xRRGGBB and forces it opaque.
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rrggbb));
}

QRect FromEdges(int left, int top, int right, int bottom) {
    // Turns exclusive edges into a QRect: edges 10, 2, 30, 25 give a 20 by 23 rectangle.
    return QRect(left, top, right - left, bottom - top);
}

void SetPixel(QPainter& painter, int x, int y, std::uint32_t rrggbb) {
    painter.fillRect(x, y, 1, 1, Rgb(rrggbb));
}

// The rounded-looking top corners of a VS2010 tab: one pixel in each corner, and the two
// pixels next to it in the shade between.
void TabCorners(QPainter& painter, int L, int T, int R, std::uint32_t topLeft,
                std::uint32_t topRight, std::uint32_t shade) {
    SetPixel(painter, L, T, topLeft);
    SetPixel(painter, L, T + 1, shade);
    SetPixel(painter, L + 1, T, shade);
    SetPixel(painter, R - 1, T, topRight);
    SetPixel(painter, R - 1, T + 1, shade);
    SetPixel(painter, R - 2, T, shade);
}

// A line from p to q that covers p but not q, pixel by pixel (Bresenham).
void LineExclusive(QPainter& painter, QPoint p, QPoint q, const QColor& color) {
    // Error-term stepping. Tracing (0,0) to (3,1): dx 3, dy -1, error 2; it fills (0,0), (1,0) and
    // (2,1), then stops at (3,1) without filling it. When p equals q, nothing is drawn.
    int x = p.x(), y = p.y();
    const int dx = std::abs(q.x() - x), dy = -std::abs(q.y() - y);
    const int sx = x < q.x() ? 1 : -1, sy = y < q.y() ? 1 : -1;
    int error = dx + dy;
    while (x != q.x() || y != q.y()) {
        painter.fillRect(x, y, 1, 1, color);
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void Polyline(QPainter& painter, std::initializer_list<QPoint> points, const QColor& color) {
    // Each segment leaves out its end point, so a shared vertex is filled once, by the next
    // segment, and the last point is never filled.
    const QPoint* previous = nullptr;
    for (const QPoint& point : points) {
        if (previous != nullptr)
            LineExclusive(painter, *previous, point, color);
        previous = &point;
    }
}

// Colours as 0xRRGGBB; a zero marks a colour that the style does not use.
struct TStripColors {
    std::uint32_t strip, separator, hot, selected;
};

// The classic styles get all zeros; their routines take none of these colours.
TStripColors StripColorsOf(TKestStyle style) {
    switch (style) {
    case stVS2010:
        return {0xFFE8A6, 0x4C6A9C, 0, 0};
    case stVS2012:
        return {0xFFF0D0, 0x4C6A9C, 0x4B5C74, 0xFFF0D0};
    case stLight:
        return {0x1762A1, 0x808080, 0x1C7AC6, 0x1762A1};
    case stDark:
        return {0x1562A3, 0x687077, 0x1A7BC8, 0x1562A3};
    case stNone:
    case stVS2008:
        break;
    }
    return {0, 0, 0, 0};
}

} // namespace

// Tabs are drawn left to right until the first one whose right edge passes width minus the end
// margin. With width 300 and end margin 5, a Right of 295 is drawn and a Right of 296 stops the
// loop. Every tab after that one stays hidden, however narrow it is.
void TKestMDITabSet::paintEvent(QPaintEvent*) {
    if (m_fNeedRecalc)
        Recalc();
    QPainter painter(this);
    PaintBackground(painter);
    PaintBaseline(painter);

    // The count is rebuilt on every paint; the old value is kept so that only a real change is
    // announced.
    const int oldVisible = m_nVisibleTabs;
    m_nVisibleTabs = 0;
    for (int i = 0; i < m_tabs->Count(); ++i) {
        if (m_TabsRects[static_cast<size_t>(i)].Right > width() - m_nEndMargin)
            break;
        m_nVisibleTabs = i + 1;
        const TTabState state = StateOf(i);
        switch (m_style) {
        case stNone:
        case stVS2008:
            DrawClassicTab(painter, i, state);
            break;
        case stVS2010:
            DrawVS2010Tab(painter, i, state);
            break;
        case stVS2012:
        case stLight:
        case stDark:
            DrawFlatTab(painter, i, state);
            break;
        }
    }
    // Announced after this paint, not from inside it.
    if (m_nVisibleTabs != oldVisible)
        QCoreApplication::postEvent(this, new QEvent(VisibleTabsChangedEventType()));
}

void TKestMDITabSet::PaintBackground(QPainter& painter) {
    // When the parent's background shows through, nothing at all is painted here.
    if (m_fParentBackground)
        return;
    const TColor color = EffectiveColor();
    // Equal colours get a plain fill; otherwise a gradient runs from the effective colour to
    // ColorGradient.
    if (color == m_ColorGradient)
        FillSolid(painter, rect(), color);
    else
        DrawGradient(painter, rect(), color, m_ColorGradient, goVertical, gtLinear);
}

void TKestMDITabSet::PaintBaseline(QPainter& painter) {
    const QRect r = rect();
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    // The classic styles draw a single line along the bottom row. The strip styles fill a band
    // BaselineHeight pixels high in the strip colour.
    if (!IsStripStyle()) {
        const QColor line = m_style == stVS2008 ? Rgb(0x69A1BF) : ToQColor(clBtnShadow, palette());
        painter.fillRect(QRect(r.x(), bottom - 1, r.width(), 1), line);
        return;
    }
    // With a baseline height of 0 this rectangle is empty, and the corner pixels below are
    // skipped.
    const QRect s = FromEdges(r.x(), bottom - m_nBaselineHeight, right, bottom);
    painter.fillRect(s, Rgb(StripColorsOf(m_style).strip));
    if (m_style != stVS2010 || s.height() <= 0)
        return;
    // Rounded-looking ends of the strip.
    if (m_nTabIndex > 0 || m_nStartMargin > 1) {
        // The left corner pixels are set only when the selected tab is not the first or the start
        // margin is more than one pixel; otherwise the left end stays square.
        SetPixel(painter, s.x(), s.y(), 0x565F69);
        SetPixel(painter, s.x(), s.y() + 1, 0xC3B890);
        SetPixel(painter, s.x() + 1, s.y(), 0xC6BC95);
    }
    SetPixel(painter, right - 1, s.y(), 0x646A6D);
    SetPixel(painter, right - 1, s.y() + 1, 0xC3B890);
    SetPixel(painter, right - 2, s.y(), 0xC6BC95);
}

void TKestMDITabSet::DrawClassicTab(QPainter& painter, int index, TTabState state) {
    TTabRect t = m_TabsRects[static_cast<size_t>(index)];
    const bool selected = state == tsSelected;
    const bool first = index == 0;
    // Unselected tabs stand lower.
    if (!selected)
        t.Top += Scaled(2);
    // The lowered top is used by the outline and by the content.
    const int L = t.Left, T = t.Top, R = t.Right, B = t.Bottom;

    QPolygon outline;
    if (selected || first) {
        // Selected tabs and the first tab get a slanted left foot reaching 8 or 7 pixels left of
        // Left. Other tabs end in a short vertical left side that closes at Left - 1 on the
        // bottom.
        const int foot = selected ? L - 8 : L - 7;
        outline << QPoint(foot, B - 1) << QPoint(L, T + 6) << QPoint(L + 1, T + 4)
                << QPoint(L + 3, T + 2) << QPoint(L + 9, T) << QPoint(R - 3, T)
                << QPoint(R - 1, T + 2) << QPoint(R - 1, B);
    } else {
        outline << QPoint(L, T + 6) << QPoint(L + 1, T + 4) << QPoint(L + 3, T + 2)
                << QPoint(L + 9, T) << QPoint(R - 3, T) << QPoint(R - 1, T + 2)
                << QPoint(R - 1, B) << QPoint(L - 1, B);
    }

    painter.save();
    // Clipping to the outline gives the gradient face the tab's shape.
    painter.setClipRegion(QRegion(outline, Qt::WindingFill));
    // Starts 10 pixels left of Left, so that it also covers the slanted foot.
    const QRect face = FromEdges(L - 10, T, R - 1, B);
    switch (state) {
    case tsSelected:
        DrawGradient(painter, face, HexColor(0xFCFDFE), HexColor(0xD2E6FA), goHorizontal, gtLinear);
        break;
    case tsHot:
        DrawGradient(painter, face, HexColor(0xF7FCFE), HexColor(0x81D0F1), goHorizontal, gtLinear);
        break;
    case tsNormal:
        DrawGradient(painter, face, HexColor(0xECF5FC), HexColor(0x98B4D2), goHorizontal, gtLinear);
        break;
    }
    painter.restore();

    const QColor edge = state == tsNormal ? ToQColor(clBtnShadow, palette()) : Rgb(0x69A1BF);
    // Only neighbouring points are joined. The bottom, from the last point back to the first, is
    // left to the line drawn at the end.
    for (int i = 0; i + 1 < outline.size(); ++i)
        LineExclusive(painter, outline[i], outline[i + 1], edge);

    // Highlight one pixel inside the left slant; it is pure white on the selected tab.
    const QColor light = selected ? Rgb(0xFFFFFF) : Rgb(0xF2FAFF);
    if (selected || first)
        Polyline(painter,
                 {QPoint(selected ? L - 7 : L - 6, B - 1), QPoint(L + 1, T + 6),
                  QPoint(L + 2, T + 4), QPoint(L + 3, T + 3), QPoint(L + 9, T + 1)},
                 light);
    else
        Polyline(painter,
                 {QPoint(L, T + 7), QPoint(L + 1, T + 6), QPoint(L + 2, T + 4),
                  QPoint(L + 3, T + 3), QPoint(L + 9, T + 1)},
                 light);
    // Highlight one pixel inside the right edge, lighter on the hot and selected tabs.
    Polyline(painter, {QPoint(R - 3, T + 1), QPoint(R - 2, T + 2), QPoint(R - 2, B)},
             state == tsNormal ? Rgb(0x8CABCC) : Rgb(0xFFFFFF));

    // The selected tab opens the line it stands on.
    if (selected)
        LineExclusive(painter, QPoint(L - 8, B), QPoint(R - 1, B), Rgb(0xD2E6FA));
    else
        LineExclusive(painter, QPoint(first ? L - 8 : L, B), QPoint(R, B), Rgb(0x69A1BF));

    // Gets the lowered top, so the content of an unselected tab sits lower too.
    DrawTabContent(painter, index, state, t);
}

void TKestMDITabSet::DrawSeparator(QPainter& painter, int index, TColor color) {
    // No separator where the next tab draws a face of its own.
    if (index + 1 == m_nHotTabIndex || index + 1 == m_nTabIndex)
        return;
    const TTabRect& t = m_TabsRects[static_cast<size_t>(index)];
    // One pixel wide at the tab's right edge, one pixel shorter than the tab at the top and at the
    // bottom.
    painter.fillRect(FromEdges(t.Right - 1, t.Top + 1, t.Right, t.Bottom - 1),
                     ToQColor(color, palette()));
}

void TKestMDITabSet::DrawVS2010Tab(QPainter& painter, int index, TTabState state) {
    const TTabRect t = m_TabsRects[static_cast<size_t>(index)];
    const int L = t.Left, T = t.Top, R = t.Right, B = t.Bottom;
    switch (state) {
    case tsNormal:
        DrawSeparator(painter, index, HexColor(0x4C6A9C));
        break;
    case tsHot: {
        QRect frame = FromEdges(L, T, R, B);
        painter.setPen(Rgb(0x9BA7B7));
        painter.setBrush(Qt::NoBrush);
        // Shrunk by one pixel because a one-pixel pen outlines one pixel past the rectangle's
        // width and height; this keeps the frame inside the exclusive Right and Bottom.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        DrawGradient(painter, FromEdges(L + 1, T + 1, R - 1, B), HexColor(0x6F7776),
                     HexColor(0x4F5F74), goHorizontal, gtLinear);
        TabCorners(painter, L, T, R, 0x32415D, 0x364561, 0x818EA1);
        break;
    }
    case tsSelected: {
        // Just below the middle: Top 0 and Bottom 23 give 12, so the gradient fills rows 0 to 11
        // and the solid colour rows 12 to 22.
        const int m = T + (B - T) / 2 + 1;
        DrawGradient(painter, FromEdges(L, T, R, m), HexColor(0xFFFCF2), HexColor(0xFFF3CF),
                     goHorizontal, gtLinear);
        // Same value as the VS2010 strip colour, so the lower half of the selected tab runs into
        // the strip.
        painter.fillRect(FromEdges(L, m, R, B), Rgb(0xFFE8A6));
        TabCorners(painter, L, T, R, 0x566277, 0x646E82, 0xC3C5C5);
        break;
    }
    }
    DrawTabContent(painter, index, state, t);
}

void TKestMDITabSet::DrawFlatTab(QPainter& painter, int index, TTabState state) {
    const TTabRect t = m_TabsRects[static_cast<size_t>(index)];
    const TStripColors colors = StripColorsOf(m_style);
    // A normal tab draws only a separator. Hot and selected tabs fill their whole rectangle in the
    // style's colour.
    switch (state) {
    case tsNormal:
        DrawSeparator(painter, index, HexColor(colors.separator));
        break;
    case tsHot:
        painter.fillRect(FromEdges(t.Left, t.Top, t.Right, t.Bottom), Rgb(colors.hot));
        break;
    case tsSelected:
        painter.fillRect(FromEdges(t.Left, t.Top, t.Right, t.Bottom), Rgb(colors.selected));
        break;
    }
    DrawTabContent(painter, index, state, t);
}

void TKestMDITabSet::DrawTabContent(QPainter& painter, int index, TTabState state, TTabRect c) {
    const TKestMDITab* tab = m_tabs->Items(index);
    const int sp = Spacing();
    // Content starts one spacing in. The classic styles move it 2 more pixels right and 3 down at
    // 96 dpi.
    c.Left += sp;
    if (!IsStripStyle()) {
        c.Left += Scaled(2);
        c.Top += Scaled(3);
    }
    if (IsValidImage(tab->ImageIndex())) {
        const int w = m_images->Width(), h = m_images->Height();
        // The image is vertically centred: Top 3, Bottom 23 and height 16 give y 5.
        const int x = c.Left, y = c.Top + (c.Bottom - c.Top - h) / 2;
        // Tests against exclusive edges. Because the corner tested is the point just past the
        // image, the image must end at least one pixel inside the right and bottom edges.
        auto inside = [&c](int px, int py) {
            return px >= c.Left && px < c.Right && py >= c.Top && py < c.Bottom;
        };
        // An image that does not fit whole is left out.
        if (inside(x, y) && inside(x + w, y + h)) {
            // The hot or selected image is used only when its index is valid; otherwise the tab's
            // own image is drawn.
            int image = tab->ImageIndex();
            if (state == tsHot && IsValidImage(tab->HotImageIndex()))
                image = tab->HotImageIndex();
            else if (state == tsSelected && IsValidImage(tab->SelectedImageIndex()))
                image = tab->SelectedImageIndex();
            m_images->Draw(painter, x, y, image);
            // The text starts one spacing after the image.
            c.Left = x + w + sp;
        }
    } else if (IsStripStyle()) {
        // With no image, the strip styles move the text one extra pixel right.
        c.Left += 1;
    }
    // Virtual, so a subclass can pick the font and colour for each state.
    const TTabFont tabFont = GetTabFont(state);
    const QRect area = FromEdges(c.Left, c.Top, c.Right, c.Bottom);
    // When the image and margins leave no room, no text is drawn.
    if (area.width() <= 0 || area.height() <= 0)
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setFont(tabFont.font);
    painter.setPen(ToQColor(tabFont.color, palette()));
    const QString text =
        QFontMetrics(tabFont.font).elidedText(tab->Text(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}
