#pragma once

// A push button that can show a picture or a list image placed by one of nine
// layouts, a second text under its caption, and a flat look of its own: a
// coloured or gradient face, a border of chosen width and colour, square or
// rounded corners, and hot-tracking that switches or fades to hot colours.
// Without any of these it is the platform's plain push button.
//
// Owner drawing: the flat look always, and a button with a picture. There are
// no visual themes to draw a themed face with, so a picture button takes the
// classic owner-drawn face.

#include <cstdint>
#include <functional>

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRect>

#include "controls/KestColor.h"

class QPainter;
class TKestImageList;

enum TKestButtonLayout : std::uint8_t {
    blCenter = 0,
    blLeft = 1,
    blTopLeft = 2,
    blTop = 3,
    blTopRight = 4,
    blRight = 5,
    blBottomRight = 6,
    blBottom = 7,
    blBottomLeft = 8
};

enum TButtonShape : std::uint8_t { bsRect = 0, bsRoundRect = 1 };

// The owner-draw state handed to the drawing routines and to OnDraw.
enum TOwnerDrawStateFlag : unsigned {
    odSelected = 1u << 0,    // pressed
    odDisabled = 1u << 1,
    odFocused = 1u << 2,
    odHotLight = 1u << 3,    // the mouse is over the button
    odNoFocusRect = 1u << 4, // keyboard cues are hidden
};
using TOwnerDrawState = unsigned;

class TKestButton;
// Replaces the whole owner drawing when set; paints with the painter given.
using TButtonDrawEvent =
    std::function<void(TKestButton* Sender, TOwnerDrawState State, QPainter& Canvas)>;

class TKestButton : public QPushButton {
    Q_OBJECT

public:
    // Steps of the smooth hot-tracking fade: step s shows s * 100 / 4 percent hot colour.
    static constexpr int DimmingSteps = 4;
    static constexpr int FadeInInterval = 25;  // ms
    static constexpr int FadeOutInterval = 10; // ms

    // Where the image goes in content rectangle R and what is left of R for the text.
    struct TImagePlacement {
        QPoint imageTopLeft;
        int captionAlignment; // Qt::Alignment flags for a caption drawn alone
        QRect textRect;       // R after the image took its part
        bool textBesideImage; // whether the layout draws text next to an image
    };
    static TImagePlacement PlaceImage(TKestButtonLayout layout, const QRect& R, QSize image,
                                      int margin);

    explicit TKestButton(QWidget* parent = nullptr);
    explicit TKestButton(const QString& caption, QWidget* parent = nullptr);
    ~TKestButton() override;

    // --- the platform button's own properties ---------------------------------------------
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    bool Default() const { return isDefault(); }
    void SetDefault(bool value);
    // Escape anywhere in the button's window clicks a cancel button.
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value);
    // Non-zero: a click ends the dialog the button is in with this result.
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }
    void Enable() { setEnabled(true); }
    void Disable() { setEnabled(false); }
    // The active button of its window: it has the focus, or it is the default one while the
    // focus is on a control that is not a button.
    bool Active() const { return FActive; }

    // Image list and the indexes drawn per state; -1 for none.
    TKestImageList* Images() const { return FImages; }
    void SetImages(TKestImageList* images);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    int HotImageIndex() const { return FHotImageIndex; }
    void SetHotImageIndex(int index);
    int PressedImageIndex() const { return FPressedImageIndex; }
    void SetPressedImageIndex(int index);
    int DisabledImageIndex() const { return FDisabledImageIndex; }
    void SetDisabledImageIndex(int index);

    // --- flat look ----------------------------------------------------------------------------
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor ColorGradient() const { return FColorGradient; }
    void SetColorGradient(TColor value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor value);
    TColor HotBorderColor() const { return FHotBorderColor; }
    void SetHotBorderColor(TColor value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    bool FlatHotTrack() const { return FFlatHotTrack; }
    void SetFlatHotTrack(bool value) { FFlatHotTrack = value; }
    TColor HotColor() const { return FHotColor; }
    void SetHotColor(TColor value);
    TColor HotColorGradient() const { return FHotColorGradient; }
    void SetHotColorGradient(TColor value);
    bool Gradient() const { return FGradient; }
    void SetGradient(bool value);
    bool SmoothHotTrack() const { return FSmoothHotTrack; }
    void SetSmoothHotTrack(bool value) { FSmoothHotTrack = value; }
    int RoundRectRadius() const { return FRoundRectRadius; }
    void SetRoundRectRadius(int value);
    TButtonShape Shape() const { return FShape; }
    void SetShape(TButtonShape value);

    // --- picture, layout and texts -----------------------------------------------------------
    TKestButtonLayout Layout() const { return FLayout; }
    void SetLayout(TKestButtonLayout value);
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    // An opaque picture (no alpha channel) counts as a bitmap: with BitmapTransparent its
    // bottom-left pixel's colour is drawn transparent.
    const QPixmap& Picture() const { return FPicture; }
    void SetPicture(const QPixmap& picture);
    const QPixmap& DisabledPicture() const { return FDisabledPicture; }
    void SetDisabledPicture(const QPixmap& picture);
    // Older ways to set the pictures; they read back empty once a bitmap is in the picture.
    QPixmap Bitmap() const;
    void SetBitmap(const QPixmap& bitmap);
    QPixmap DisabledBitmap() const;
    void SetDisabledBitmap(const QPixmap& bitmap);
    bool BitmapTransparent() const { return FBitmapTransparent; }
    void SetBitmapTransparent(bool value);
    QString Description() const { return FDescription; }
    void SetDescription(const QString& value);
    const QFont& DescriptionFont() const { return FDescriptionFont; }
    void SetDescriptionFont(const QFont& font);

    void SetOnDraw(TButtonDrawEvent handler);

    // --- hot-tracking state, as the next flat paint uses it ----------------------------------
    bool Entered() const { return FEntered; }
    int DimmingStep() const { return FDimmingStep; }
    int DimmingTimer() const { return FDimmingTimer; }
    TColor CurrentColor() const { return FCurrentColor; }
    TColor CurrentColorGradient() const { return FCurrentColorGradient; }
    TColor CurrentBorderColor() const { return FCurrentBorderColor; }

    // The pixel density the button draws for; ChangeScale moves it.
    int PixelsPerInch() const { return FPixelsPerInch; }
    // A change of pixel density by M / D: margin and a description font sized in pixels follow.
    // Fonts sized in points already follow the screen's density.
    void ChangeScale(int M, int D);

    // True when the button draws itself rather than leaving it to the platform.
    bool IsOwnerDrawn() const;
    // Where caption and description of blTopLeft go beside an image, in widget coordinates
    // (empty rectangles when the layout or state draws none).
    struct TTextPlacement {
        QRect caption;
        QRect description;
    };
    TTextPlacement TextPlacement() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    void RecreateWnd();
    void UpdateActive();
    void UpdateWindowFilter();
    void ApplyDimming();
    void StartDimmingTimer(int interval);
    void StopDimmingTimer();
    void MouseEntered();
    void EndModal();

    TOwnerDrawState DrawState() const;
    void PaintFlat(QPainter& painter, TOwnerDrawState state);
    void PaintClassic(QPainter& painter, TOwnerDrawState state);
    void PaintPlatform();
    void PaintFace(QPainter& painter, const QRect& r);
    void DrawContent(QPainter& painter, QRect r, TOwnerDrawState state);
    void DrawCaptionAlone(QPainter& painter, const QRect& r, int alignment);
    void DrawTextBeside(QPainter& painter, const QRect& r);
    QRect ContentRect(TOwnerDrawState state) const;
    TTextPlacement TopLeftTexts(QRect r) const;
    const QPixmap* ShownPicture() const;
    QPixmap DrawnPicture(const QPixmap& picture) const;
    int ShownListImage(TOwnerDrawState state) const;
    QSize ContentImageSize(TOwnerDrawState state) const;
    TColor TextColor() const;
    QColor Resolve(TColor color) const;
    int EdgeSize() const;

    bool FActive = false;
    bool FFlat = false;
    TButtonDrawEvent FOnDraw;
    TColor FColor = clBtnFace;
    TColor FColorGradient = clMedGray;
    TColor FBorderColor = clBtnShadow;
    TColor FHotBorderColor = 0;
    int FBorderWidth = 1;
    TKestButtonLayout FLayout = blCenter;
    bool FBitmapTransparent = true;
    QPixmap FPicture;
    QPixmap FDisabledPicture;
    int FMargin = 0;
    bool FFlatHotTrack = false;
    TColor FHotColor = clBtnHighlight;
    TColor FHotColorGradient = cl3DLight;
    bool FGradient = false;
    bool FEntered = false;
    bool FSmoothHotTrack = false;
    TColor FCurrentColor = clBtnFace;
    TColor FCurrentColorGradient = clMedGray;
    TColor FCurrentBorderColor = clBtnShadow;
    int FRoundRectRadius = 2;
    TButtonShape FShape = bsRect;
    int FDimmingTimer = 0;
    int FDimmingStep = 0;
    QString FDescription;
    QFont FDescriptionFont;

    bool FCancel = false;
    int FModalResult = 0;
    QPointer<TKestImageList> FImages;
    int FImageIndex = -1;
    int FHotImageIndex = -1;
    int FPressedImageIndex = -1;
    int FDisabledImageIndex = -1;
    int FPixelsPerInch = 96;
    QPointer<QWidget> FFilteredWindow;
};
