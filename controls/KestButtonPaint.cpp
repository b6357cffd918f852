// Painting of TKestButton: the placement of image and texts and the owner-drawn faces.

#include "controls/KestButton.h"

#include <algorithm>

#include <QBitmap>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "controls/KestGradient.h"
#include "controls/KestImageList.h"
#include "controls/KestPanel.h"

namespace {

// Right and bottom are exclusive edges. RightEdge and BottomEdge return x + width and y + height,
// one past QRect::right() and bottom(); for QRect(10, 0, 5, 1), right() is 14 and RightEdge is 15.
QRect FromEdges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

int RightEdge(const QRect& r) {
    return r.x() + r.width();
}

int BottomEdge(const QRect& r) {
    return r.y() + r.height();
}

// A one-pixel frame on the outermost ring of `r`.
void FrameRect(QPainter& painter, const QRect& r, const QColor& color) {
    // Frame3D gets a copy, so the caller's rectangle stays as given.
    QRect ring = r;
    TKestPanel::Frame3D(painter, ring, color, color, 1);
}

// The platform's dotted focus rectangle: every other pixel of the outline.
void DrawFocusRect(QPainter& painter, const QRect& r, const QColor& color) {
    // An empty rectangle draws nothing.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const int right = RightEdge(r) - 1;
    const int bottom = BottomEdge(r) - 1;
    // Pixels go at even offsets from the top-left corner along each edge; the corner pixels are
    // filled twice.
    for (int x = r.x(); x <= right; x += 2) {
        painter.fillRect(x, r.y(), 1, 1, color);
        painter.fillRect(x, bottom, 1, 1, color);
    }
    for (int y = r.y(); y <= bottom; y += 2) {
        painter.fillRect(r.x(), y, 1, 1, color);
        painter.fillRect(right, y, 1, 1, color);
    }
}

bool IsBitmap(const QPixmap& picture) {
    // A picture without an alpha channel is treated as an opaque bitmap that can take a colour
    // key.
    return !picture.isNull() && !picture.hasAlphaChannel();
}

} // namespace

// --- placement -------------------------------------------------------------------------------

TKestButton::TImagePlacement TKestButton::PlaceImage(TKestButtonLayout layout, const QRect& R,
                                                     QSize image, int M) {
    // Example: R = (0, 0, 100, 30), a 16x16 image and M = 4 give cx = 42 and cy = 7. blLeft puts
    // the image at (4, 7) and leaves textRect from x 20 to 96. The corner layouts and blCenter
    // keep textRect as all of R and set no textBesideImage.
    int L = R.x(), T = R.y(), Rr = RightEdge(R), B = BottomEdge(R);
    const int w = image.width(), h = image.height();
    const int cx = L + (Rr - L - w) / 2;
    const int cy = T + (B - T - h) / 2;
    TImagePlacement p{};
    switch (layout) {
    case blCenter:
        p.imageTopLeft = {cx, cy};
        p.captionAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        break;
    case blLeft:
        p.imageTopLeft = {L + M, cy};
        p.captionAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        // The text starts right after the image; the margin lies only on the outer sides.
        L = p.imageTopLeft.x() + w;
        Rr -= M;
        p.textBesideImage = true;
        break;
    case blTopLeft:
        p.imageTopLeft = {L + M, T + M};
        p.captionAlignment = Qt::AlignLeft | Qt::AlignTop;
        L = p.imageTopLeft.x() + w;
        Rr -= M;
        p.textBesideImage = true;
        break;
    case blTop:
        p.imageTopLeft = {cx, T + M};
        p.captionAlignment = Qt::AlignHCenter | Qt::AlignTop;
        T = p.imageTopLeft.y() + h;
        B -= M;
        p.textBesideImage = true;
        break;
    case blTopRight:
        p.imageTopLeft = {Rr - w - M, T + M};
        p.captionAlignment = Qt::AlignRight | Qt::AlignTop;
        break;
    case blRight:
        p.imageTopLeft = {Rr - w - M, cy};
        p.captionAlignment = Qt::AlignRight | Qt::AlignVCenter;
        Rr = p.imageTopLeft.x();
        L += M;
        p.textBesideImage = true;
        break;
    case blBottomRight:
        p.imageTopLeft = {Rr - w - M, B - h - M};
        p.captionAlignment = Qt::AlignRight | Qt::AlignBottom;
        break;
    case blBottom:
        p.imageTopLeft = {cx, B - h - M};
        p.captionAlignment = Qt::AlignHCenter | Qt::AlignBottom;
        B = p.imageTopLeft.y();
        T += M;
        p.textBesideImage = true;
        break;
    case blBottomLeft:
        p.imageTopLeft = {L + M, B - h - M};
        p.captionAlignment = Qt::AlignLeft | Qt::AlignBottom;
        break;
    }
    p.textRect = FromEdges(L, T, Rr, B);
    return p;
}

// --- painting --------------------------------------------------------------------------------------

QColor TKestButton::Resolve(TColor color) const {
    return ToQColor(color, palette());
}

// The edge is 2 px at 96 ppi and 3 px at 144 ppi.
int TKestButton::EdgeSize() const {
    return MulDiv(2, FPixelsPerInch, 96);
}

TColor TKestButton::TextColor() const {
    // Disabled text takes the shadow colour; enabled text uses the Active palette group even in an
    // inactive window.
    if (!isEnabled())
        return clBtnShadow;
    return FromQColor(palette().color(QPalette::Active, QPalette::ButtonText));
}

TOwnerDrawState TKestButton::DrawState() const {
    TOwnerDrawState state = 0;
    if (isDown())
        state |= odSelected;
    if (!isEnabled())
        state |= odDisabled;
    if (hasFocus())
        state |= odFocused;
    // FEntered is set only by flat hot-tracking, while underMouse covers every button.
    if (underMouse() || FEntered)
        state |= odHotLight;
    return state;
}

const QPixmap* TKestButton::ShownPicture() const {
    // The normal picture stands in when no disabled picture is set; nullptr means there is no
    // picture at all.
    if (!isEnabled() && !FDisabledPicture.isNull())
        return &FDisabledPicture;
    return FPicture.isNull() ? nullptr : &FPicture;
}

QPixmap TKestButton::DrawnPicture(const QPixmap& picture) const {
    // Pictures with alpha, and any picture when BitmapTransparent is off, are drawn as they are.
    if (!FBitmapTransparent || !IsBitmap(picture))
        return picture;
    // A transparent bitmap leaves out every pixel of its bottom-left pixel's colour.
    const QImage image = picture.toImage();
    const QColor key = image.pixelColor(0, image.height() - 1);
    QPixmap drawn = picture;
    drawn.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return drawn;
}

int TKestButton::ShownListImage(TOwnerDrawState state) const {
    // A base ImageIndex is required for any list image. After that the order is disabled, then
    // pressed, then hot, then normal; a button pressed while hovered shows its pressed index when
    // one is set.
    if (!FImages || FImageIndex < 0)
        return -1;
    if (!isEnabled())
        return FDisabledImageIndex >= 0 ? FDisabledImageIndex : FImageIndex;
    if ((state & odSelected) && FPressedImageIndex >= 0)
        return FPressedImageIndex;
    if ((state & odHotLight) && FHotImageIndex >= 0)
        return FHotImageIndex;
    return FImageIndex;
}

QSize TKestButton::ContentImageSize(TOwnerDrawState state) const {
    // A picture wins over the image list. An invalid QSize means that no image is drawn.
    if (const QPixmap* picture = ShownPicture())
        return picture->size();
    if (ShownListImage(state) >= 0)
        return FImages->Size();
    return QSize();
}

void TKestButton::paintEvent(QPaintEvent*) {
    // FOnDraw is checked only on the owner-drawn path, so a handler set on a plain platform button
    // is never called.
    if (!IsOwnerDrawn()) {
        PaintPlatform();
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    const TOwnerDrawState state = DrawState();
    // The handler replaces the whole face, border, focus rectangle and content.
    if (FOnDraw) {
        FOnDraw(this, state, painter);
        return;
    }
    if (FFlat)
        PaintFlat(painter, state);
    else
        PaintClassic(painter, state);
}

void TKestButton::PaintPlatform() {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int index = ShownListImage(DrawState());
    if (index >= 0) {
        option.icon = QIcon(FImages->Image(index));
        option.iconSize = FImages->Size();
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

void TKestButton::PaintFace(QPainter& painter, const QRect& r) {
    // A disabled button is filled with clBtnFace solid, whatever its colours or gradient.
    if (!isEnabled())
        FillSolid(painter, r, clBtnFace);
    else if (FGradient)
        DrawGradient(painter, r, FCurrentColor, FCurrentColorGradient, goHorizontal, gtLinear);
    else
        FillSolid(painter, r, FCurrentColor);
}

void TKestButton::PaintFlat(QPainter& painter, TOwnerDrawState state) {
    QRect r = rect();
    // A disabled button takes the normal border colour, so leftover hot or fading colours do not
    // show.
    const QColor border = Resolve(isEnabled() ? FCurrentBorderColor : FBorderColor);
    if (FShape == bsRect) {
        // Each pass draws one 1 px ring and steps inward, so a border width of 3 leaves the face
        // three pixels in; width 0 draws no frame.
        for (int i = 0; i < FBorderWidth; ++i) {
            FrameRect(painter, r, border);
            r.adjust(1, 1, -1, -1);
        }
        PaintFace(painter, r);
    } else {
        // The radius is FRoundRectRadius + 0.5, so 2 becomes 2.5. The clip rectangle is one pixel
        // larger than the widget.
        const qreal radius = (2 * FRoundRectRadius + 1) / 2.0;
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), radius, radius);
        painter.setClipPath(clip);
        PaintFace(painter, r);
        if (FBorderWidth > 0) {
            painter.setPen(QPen(border, FBorderWidth));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so insetting by half its width keeps the whole stroke
            // inside the widget.
            const qreal inset = FBorderWidth / 2.0;
            painter.drawRoundedRect(QRectF(inset, inset, width() - 2 * inset, height() - 2 * inset),
                                    radius, radius);
        }
        painter.restore();
    }
    r = ContentRect(state);
    const QRect focus = r;
    if (isEnabled()) {
        // A pressed button without a pressed list image shows a solid black frame around the
        // content; otherwise a focused button that is not pressed gets the dotted focus rectangle.
        if ((state & odSelected) && FPressedImageIndex == -1)
            FrameRect(painter, r, Qt::black);
        else if (!(state & odSelected) && (state & odFocused) && !(state & odNoFocusRect))
            DrawFocusRect(painter, focus, Qt::black);
    }
    DrawContent(painter, r, state);
}

void TKestButton::PaintClassic(QPainter& painter, TOwnerDrawState state) {
    // No themed face to erase with: the background is the button face.
    painter.fillRect(rect(), Resolve(clBtnFace));
    QRect r = rect();
    const int edge = EdgeSize();
    const QRect focus = r.adjusted(edge + 2, edge + 2, -(edge + 2), -(edge + 2));
    const bool pressed = state & odSelected;
    // A pressed button gets a flat shadow frame; an unpressed one gets a two-tone raised edge from
    // the two Frame3D calls.
    if (pressed) {
        FrameRect(painter, r, Resolve(clBtnShadow));
    } else {
        QRect frame = r;
        TKestPanel::Frame3D(painter, frame, Resolve(clBtnHighlight), Resolve(cl3DDkShadow), 1);
        TKestPanel::Frame3D(painter, frame, Resolve(cl3DLight), Resolve(clBtnShadow), 1);
    }
    // The face is refilled inside the edges before the focus rectangle and the content are drawn
    // on it.
    r.adjust(edge, edge, -edge, -edge);
    painter.fillRect(r, Resolve(clBtnFace));
    if ((state & odFocused) && !(state & odNoFocusRect))
        DrawFocusRect(painter, focus, Qt::black);
    DrawContent(painter, ContentRect(state), state);
}

void TKestButton::DrawContent(QPainter& painter, QRect r, TOwnerDrawState state) {
    const QSize imageSize = ContentImageSize(state);
    const TImagePlacement place = PlaceImage(FLayout, r, imageSize, FMargin);
    // With no image the caption takes the layout's alignment across the whole content rectangle,
    // and the description is not drawn.
    if (!imageSize.isValid()) {
        DrawCaptionAlone(painter, r, place.captionAlignment);
        return;
    }
    if (const QPixmap* picture = ShownPicture())
        painter.drawPixmap(place.imageTopLeft, DrawnPicture(*picture));
    else
        FImages->Draw(painter, place.imageTopLeft.x(), place.imageTopLeft.y(),
                      ShownListImage(state));
    // The corner layouts and blCenter draw no caption at all once an image is shown, because
    // textBesideImage stays false for them.
    if (place.textBesideImage && !text().isEmpty())
        DrawTextBeside(painter, place.textRect);
}

void TKestButton::DrawCaptionAlone(QPainter& painter, const QRect& r, int alignment) {
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Resolve(TextColor()));
    painter.drawText(r, alignment | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}

QRect TKestButton::ContentRect(TOwnerDrawState state) const {
    QRect r = rect();
    if (FFlat) {
        // Example: a border width of 1 gives a shrink of 2 for bsRect, and a radius of 2 also
        // gives 1 + 1 = 2 for bsRoundRect.
        const int shrink =
            FShape == bsRect ? FBorderWidth + 1 : FBorderWidth + FRoundRectRadius / 2;
        return r.adjusted(shrink, shrink, -shrink, -shrink);
    }
    const int edge = EdgeSize();
    // The inset is wider on the right and bottom. At edge 2, a 75x23 button gets content at (3, 3)
    // of size 68x16, and a pressed button's content moves down and right by 1.
    r.adjust(edge + 1, edge + 1, -edge - 2, -edge - 2);
    if (state & odSelected)
        r.translate(1, 1);
    return r;
}

TKestButton::TTextPlacement TKestButton::TopLeftTexts(QRect r) const {
    // The margin is applied only on the top and left here.
    r.adjust(FMargin, FMargin, 0, 0);
    const int captionHeight = QFontMetrics(font()).height();
    TTextPlacement t;
    // The caption is one font line high and never narrower than zero; the description runs from
    // one margin below it to the bottom-right of r.
    t.caption = QRect(r.x(), r.y(), std::max(r.width(), 0), captionHeight);
    if (!FDescription.isEmpty())
        t.description =
            FromEdges(r.x(), r.y() + captionHeight + FMargin, RightEdge(r), BottomEdge(r));
    return t;
}

TKestButton::TTextPlacement TKestButton::TextPlacement() const {
    const TOwnerDrawState state = DrawState();
    const QSize imageSize = ContentImageSize(state);
    // The same checks and rectangles as DrawContent and DrawTextBeside, so the rectangles returned
    // match what paint draws.
    if (FLayout != blTopLeft || text().isEmpty() || !imageSize.isValid() || !IsOwnerDrawn())
        return {};
    return TopLeftTexts(PlaceImage(FLayout, ContentRect(state), imageSize, FMargin).textRect);
}

void TKestButton::DrawTextBeside(QPainter& painter, const QRect& r) {
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Resolve(TextColor()));
    // The other side layouts centre the caption in the space that is left and never draw the
    // description.
    if (FLayout != blTopLeft) {
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
        return;
    }
    const TTextPlacement t = TopLeftTexts(r);
    painter.drawText(t.caption,
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     text());
    if (t.description.isEmpty())
        return;
    // The description shows ampersands as they are.
    painter.setFont(FDescriptionFont);
    painter.drawText(t.description, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FDescription);
    // The widget font is restored for anything the painter draws next.
    painter.setFont(font());
}
