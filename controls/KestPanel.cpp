/*
 * Paints a Qt panel widget: a border outside the client area, set aside through equal contents
 * margins, then, in client coordinates, bevels, a border band, a background and a one-line
 * caption. paintEvent draws the non-client frame over the whole widget, then clips and translates
 * to the client rectangle before erasing with the effective colour and calling Paint. Setters
 * store the value and repaint only when it changed, and for mode-specific properties only while
 * that mode or style is active. Changes to border style, view style or background mode recompute
 * the margins. The fill colour is either the panel's own or read live from the parent's palette.
 */
#include "controls/KestPanel.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

bool IsEmpty(const QRect& r) {
    return r.width() <= 0 || r.height() <= 0;
}

// The platform's sunken client edge around a plain bordered window.
constexpr int ClientEdgeWidth = 2;

// Cuts the text at the first CR or LF, so "Total\r\n42" gives "Total"; text without a line break
// comes back whole.
QString FirstLine(const QString& text) {
    const auto end = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    return text.left(end - text.cbegin());
}

} // namespace

// The parent's background colour is copied here and again in changeEvent, but only ParentColorCopy
// reads that copy; EffectiveColor reads the parent live.
TKestPanel::TKestPanel(QWidget* parent) : QWidget(parent) {
    resize(185, 41);
    if (parent != nullptr)
        m_clParentColor = FromQColor(parent->palette().color(parent->backgroundRole()));
}

TKestPanel::~TKestPanel() = default;

// Converts a TColor against this widget's palette.
QColor TKestPanel::Resolve(TColor color) const {
    return ToQColor(color, palette());
}

// The effective colour as RGB; it is the start colour of gradients and the colour of solid fills.
TColor TKestPanel::FillRgb() const {
    return ColorToRGB(EffectiveColor(), palette());
}

void TKestPanel::RepaintIf(bool condition) {
    if (condition)
        update();
}

// --- setters -------------------------------------------------------------

void TKestPanel::SetViewStyle(TKestViewStyle style) {
    if (style == m_ViewStyle)
        return;
    // The view style changes the border width (1 in vsNET, 2 otherwise), so the margins are
    // recomputed rather than just repainted.
    m_ViewStyle = style;
    UpdateNonClientArea();
}

void TKestPanel::SetBorderColor(TColor color) {
    if (color == m_clBorderColor)
        return;
    m_clBorderColor = color;
    // Repaints in vsNET and vsXP; in vsStandard the colour is only stored.
    RepaintIf(m_ViewStyle != vsStandard);
}

void TKestPanel::SetBackgroundMode(TBackgroundMode mode) {
    if (mode == m_BackgroundMode)
        return;
    m_BackgroundMode = mode;
    UpdateNonClientArea();
}

void TKestPanel::SetColorGradient(TColor color) {
    if (color == m_clGradient)
        return;
    m_clGradient = color;
    RepaintIf(m_BackgroundMode == bmGradient);
}

void TKestPanel::SetGradientOrientation(TGradientOrientation orientation) {
    if (orientation == m_GradientOrientation)
        return;
    m_GradientOrientation = orientation;
    RepaintIf(m_BackgroundMode == bmGradient);
}

void TKestPanel::SetGradientType(TGradientType type) {
    if (type == m_GradientType)
        return;
    m_GradientType = type;
    RepaintIf(m_BackgroundMode == bmGradient);
}

void TKestPanel::SetBitmap(const QPixmap& bitmap) {
    // No equality check: the copy is always stored, but a repaint happens only in bmBitmap mode.
    m_bitmap = bitmap;
    RepaintIf(m_BackgroundMode == bmBitmap);
}

void TKestPanel::SetBitmapAlignment(TBitmapAlignment alignment) {
    if (alignment == m_BitmapAlignment)
        return;
    m_BitmapAlignment = alignment;
    RepaintIf(m_BackgroundMode == bmBitmap);
}

void TKestPanel::SetBorderInListViewStyle(bool listViewStyle) {
    if (listViewStyle == m_borderInListViewStyle)
        return;
    m_borderInListViewStyle = listViewStyle;
    update();
}

void TKestPanel::SetCaption(const QString& caption) {
    if (caption == m_strCaption)
        return;
    m_strCaption = caption;
    update();
}

void TKestPanel::SetAlignment(TAlignment alignment) {
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

void TKestPanel::SetBevelInner(TBevelCut bevel) {
    if (bevel == m_bevelInner)
        return;
    m_bevelInner = bevel;
    update();
}

void TKestPanel::SetBevelOuter(TBevelCut bevel) {
    if (bevel == m_bevelOuter)
        return;
    m_bevelOuter = bevel;
    update();
}

void TKestPanel::SetBevelWidth(int width) {
    // Widths below 1 become 1, so SetBevelWidth(0) stores 1.
    width = std::max(width, 1);
    if (width == m_nBevelWidth)
        return;
    m_nBevelWidth = width;
    update();
}

void TKestPanel::SetBorderWidth(int width) {
    // Negative widths become 0, which draws no border band.
    width = std::max(width, 0);
    if (width == m_nBorderWidth)
        return;
    m_nBorderWidth = width;
    update();
}

void TKestPanel::SetBorderStyle(TBorderStyle style) {
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    UpdateNonClientArea();
}

void TKestPanel::SetColor(TColor color) {
    // Setting a colour while ParentColor is on counts as a change even when it equals m_color,
    // because the shown colour switches from the parent's to the panel's own.
    const bool changed = color != m_color || m_fParentColor;
    m_color = color;
    m_fParentColor = false;
    RepaintIf(changed);
}

void TKestPanel::SetParentColor(bool parentColor) {
    if (parentColor == m_fParentColor)
        return;
    m_fParentColor = parentColor;
    update();
}

TColor TKestPanel::EffectiveColor() const {
    const QWidget* parent = parentWidget();
    // Without a parent the panel's own colour is used even while ParentColor is on.
    if (m_fParentColor && parent != nullptr)
        return FromQColor(parent->palette().color(parent->backgroundRole()));
    return m_color;
}

void TKestPanel::SetFontColor(TColor color) {
    if (color == m_clFontColor)
        return;
    m_clFontColor = color;
    update();
}

void TKestPanel::SetParentBackground(bool parentBackground) {
    if (parentBackground == m_fParentBackground)
        return;
    m_fParentBackground = parentBackground;
    update();
}

void TKestPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange && parentWidget() != nullptr)
        m_clParentColor =
            FromQColor(parentWidget()->palette().color(parentWidget()->backgroundRole()));
    QWidget::changeEvent(event);
}

// --- non-client area ---------------------------------------------------------

QRect TKestPanel::ClientRect() const {
    // contentsRect can be inverted when the margins exceed the widget size; width and height are
    // clamped to 0 and the position is kept.
    QRect r = contentsRect();
    r.setWidth(std::max(r.width(), 0));
    r.setHeight(std::max(r.height(), 0));
    return r;
}

// Example: bsSingle gives 1 in vsNET and 2 in vsStandard or vsXP; bsNone gives 0 in every view
// style.
int TKestPanel::NonClientWidth() const {
    if (m_borderStyle != bsSingle)
        return 0;
    return m_ViewStyle == vsNET ? 1 : ClientEdgeWidth;
}

void TKestPanel::UpdateNonClientArea() {
    const int n = NonClientWidth();
    setContentsMargins(n, n, n, n);
    update();
}

void TKestPanel::PaintNonClient(QPainter& painter) {
    if (m_borderStyle != bsSingle)
        return;
    if (m_ViewStyle == vsNET) {
        // m_WindowRect is only refreshed here, in vsNET with a single border.
        m_WindowRect = QRect(QPoint(0, 0), size());
        const QColor border = Resolve(m_clBorderColor);
        QRect frame = m_WindowRect;
        Frame3D(painter, frame, border, border, 1);
        return;
    }
    // The platform's sunken client edge (no themes to draw a styled one).
    QRect frame = rect();
    Frame3D(painter, frame, Resolve(clBtnShadow), Resolve(clBtnHighlight), 1);
    // Frame3D shrank frame by one pixel in the previous call, so this darker ring sits just inside
    // the first one.
    Frame3D(painter, frame, Resolve(cl3DDkShadow), Resolve(cl3DLight), 1);
}

// --- painting ------------------------------------------------------------------

void TKestPanel::Frame3D(QPainter& painter, QRect& rect, const QColor& topColor,
                         const QColor& bottomColor, int width) {
    // Stops once the rectangle is empty, so a width above half the smaller side draws no inverted
    // bands. Example: for a 10x6 ring, the top row covers 9 pixels and the left column 5, the
    // right column covers 6 and the bottom row 10, and rect then becomes 8x4.
    for (int i = 0; i < width && !IsEmpty(rect); ++i) {
        const int w = rect.width();
        const int h = rect.height();
        painter.fillRect(QRect(rect.left(), rect.top(), 1, h - 1), topColor);
        painter.fillRect(QRect(rect.left(), rect.top(), w - 1, 1), topColor);
        painter.fillRect(QRect(rect.left() + w - 1, rect.top(), 1, h), bottomColor);
        painter.fillRect(QRect(rect.left(), rect.top() + h - 1, w, 1), bottomColor);
        rect.adjust(1, 1, -1, -1);
    }
}

void TKestPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame is drawn before the clip is set, because it lies outside the client rectangle.
    PaintNonClient(painter);
    const QRect client = ClientRect();
    if (IsEmpty(client))
        return;
    painter.setClipRect(client);
    painter.translate(client.topLeft());
    EraseBackground(painter);
    Paint(painter);
}

void TKestPanel::EraseBackground(QPainter& painter) {
    // With ParentBackground on (the default), Paint draws no background, so this fill is the only
    // background.
    painter.fillRect(QRect(QPoint(0, 0), ClientRect().size()), Resolve(EffectiveColor()));
}

void TKestPanel::PaintBevel(QPainter& painter, QRect& area, TBevelCut bevel) {
    if (bevel == bvNone)
        return;
    QColor top = Resolve(clBtnHighlight);
    QColor bottom = Resolve(clBtnShadow);
    // bvRaised and bvSpace both draw highlight on top and left and shadow on bottom and right;
    // only bvLowered swaps them.
    if (bevel == bvLowered)
        std::swap(top, bottom);
    Frame3D(painter, area, top, bottom, m_nBevelWidth);
}

// The outer bevel, the border band in the fill colour and the inner bevel each shrink area.
// Example: in a 100x40 client with a raised outer bevel of width 1, border width 2 and no inner
// bevel, area ends up 94x34 at (3,3).
void TKestPanel::Paint(QPainter& painter) {
    painter.save();
    const QRect client(QPoint(0, 0), ClientRect().size());
    QRect area = client;
    PaintBevel(painter, area, m_bevelOuter);
    const QColor color = Resolve(EffectiveColor());
    Frame3D(painter, area, color, color, m_nBorderWidth);
    PaintBevel(painter, area, m_bevelInner);
    if (!m_fParentBackground)
        PaintBackground(painter, area);
    PaintCaption(painter, area);
    painter.restore();
}

void TKestPanel::PaintBackground(QPainter& painter, const QRect& area) {
    switch (m_BackgroundMode) {
    case bmGradient: {
        // The property names the direction of the colour run, the painter the direction of the
        // bands.
        const TGradientOrientation bands =
            m_GradientOrientation == goVertical ? goHorizontal : goVertical;
        // The run goes from the fill colour to the gradient colour.
        DrawGradient(painter, area, FillRgb(), ColorToRGB(m_clGradient, palette()), bands,
                     m_GradientType);
        return;
    }
    case bmBitmap:
        PaintBitmap(painter, area);
        return;
    // Without platform themes, the themed mode fills like the standard one.
    case bmStandard:
    case bmThemed:
        break;
    }
    FillSolid(painter, area, FillRgb());
}

void TKestPanel::PaintBitmap(QPainter& painter, const QRect& area) {
    const bool hasPicture = !m_bitmap.isNull() && m_bitmap.width() > 0 && m_bitmap.height() > 0;
    switch (m_BitmapAlignment) {
    case baTile: {
        if (!hasPicture) {
            FillSolid(painter, area, FillRgb());
            return;
        }
        // Tiles start at the client origin, not inside the bevels.
        const QSize client = ClientRect().size();
        // The loop steps by the bitmap's size, so the last tile in each row and column is cut off
        // by the client clip.
        for (int y = 0; y < client.height(); y += m_bitmap.height())
            for (int x = 0; x < client.width(); x += m_bitmap.width())
                painter.drawPixmap(x, y, m_bitmap);
        return;
    }
    case baStretch:
        // Without a picture nothing is drawn here, and EraseBackground's fill shows.
        if (hasPicture && !IsEmpty(area))
            painter.drawPixmap(area, m_bitmap);
        return;
    case baCenter:
        FillSolid(painter, area, FillRgb());
        if (hasPicture) {
            painter.save();
            // A bitmap larger than area is cropped equally on both sides of the centre.
            painter.setClipRect(area, Qt::IntersectClip);
            QRect placed(QPoint(0, 0), m_bitmap.size());
            placed.moveCenter(area.center());
            painter.drawPixmap(placed.topLeft(), m_bitmap);
            painter.restore();
        }
        return;
    }
}

// area is taken by value, so narrowing it to the text band leaves the caller's rectangle alone.
void TKestPanel::PaintCaption(QPainter& painter, QRect area) {
    const QString text = FirstLine(m_strCaption);
    if (text.isEmpty())
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setFont(font());
    const int h = QFontMetrics(font()).height();
    // This centres the text band vertically with integer division. Example: area top 3, height 34
    // and font height 16 give (3+3+34-16)/2 = 12.
    const int top = (area.top() + area.top() + area.height() - h) / 2;
    area = QRect(area.left(), top, area.width(), h);
    // This also skips text when area has no width.
    if (IsEmpty(area))
        return;
    int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;
    switch (m_alignment) {
    case taLeftJustify:
        // Leading and trailing follow the layout direction, so in right-to-left layouts the two
        // ends swap.
        flags |= Qt::AlignLeading;
        break;
    case taRightJustify:
        flags |= Qt::AlignTrailing;
        break;
    case taCenter:
        flags |= Qt::AlignHCenter;
        break;
    }
    // Only pen and clip are restored here; the font and the empty brush stay set until Paint's
    // restore.
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(Resolve(m_clFontColor));
    painter.drawText(area, flags, text);
    painter.restore();
}
