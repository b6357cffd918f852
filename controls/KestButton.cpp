/*
 * Holds the behaviour and state side of a push button with an optional flat look, pictures, list
 * images and dialog keys; paintEvent elsewhere reads the fields set here. Each setter stores its
 * value and then either calls update() or, when the change can switch the painting path between
 * platform and owner-drawn, calls RecreateWnd, which here only refreshes geometry and repaints.
 * Default and Cancel buttons put an event filter on their top-level window so that plain Enter or
 * Escape clicks them, and any click with a non-zero ModalResult ends an enclosing QDialog.
 * Hot-tracking keeps the FCurrent* colours in step with FEntered, either at once or through a
 * timer that moves FDimmingStep between 0 and DimmingSteps.
 */
#include "controls/KestButton.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QTimerEvent>

#include "controls/KestControls.h"
#include "controls/KestImageList.h"

namespace {

// Stores a differing value; tells whether it did.
template <class T>
bool Store(T& field, const T& value) {
    // Returns true only when the field really changed, so callers skip update() when the same
    // value is set again; T needs operator== and assignment.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace


// --- construction ----------------------------------------------------------------------------

TKestButton::TKestButton(QWidget* parent) : QPushButton(parent) {
    Init();
}

TKestButton::TKestButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    Init();
}

TKestButton::~TKestButton() = default;

void TKestButton::Init() {
    // The height becomes 23 pixels at construction and the width is kept.
    resize(width(), 23);
    // The description font is a copy of the widget font taken once here; later changes to the
    // widget font do not reach it.
    FDescriptionFont = font();
    // With mouse tracking on, mouseMoveEvent arrives without a pressed button, so MouseEntered
    // also runs on plain moves.
    setMouseTracking(true);
    // Every click, including the click() calls made by eventFilter, goes through EndModal.
    connect(this, &QAbstractButton::clicked, this, &TKestButton::EndModal);
    // Each focus change in the application recomputes FActive for this button.
    connect(qApp, &QApplication::focusChanged, this, &TKestButton::UpdateActive);
}

// The painting path is chosen at every paint, so what re-creating the window did on the
// platform the owner-draw style came from is a repaint here.
void TKestButton::RecreateWnd() {
    updateGeometry();
    update();
}

// An image list alone does not make the button owner drawn; PaintPlatform then passes the list
// image to the style as the icon.
bool TKestButton::IsOwnerDrawn() const {
    // Without visual themes a picture always needs the classic owner-drawn face.
    return FFlat || !FPicture.isNull();
}

// --- the platform button's properties --------------------------------------------------------

void TKestButton::SetCaption(const QString& caption) {
    if (caption != text())
        setText(caption);
}

void TKestButton::SetDefault(bool value) {
    setDefault(value);
    // The filter is needed so that Enter reaches a default button, and FActive depends on
    // isDefault.
    UpdateWindowFilter();
    UpdateActive();
}

void TKestButton::SetCancel(bool value) {
    FCancel = value;
    UpdateWindowFilter();
}

// At most one window carries this filter. It is wanted only for a cancel or default button that is
// not itself a top-level window. Example: a default button moved from window A to window B finds
// FFilteredWindow == A != B, removes the filter from A and installs it on B. FFilteredWindow is a
// QPointer, so it reads null if its window is destroyed.
void TKestButton::UpdateWindowFilter() {
    QWidget* w = window();
    const bool wanted = (FCancel || isDefault()) && w != this;
    if (FFilteredWindow && (FFilteredWindow != w || !wanted))
        FFilteredWindow->removeEventFilter(this);
    if (wanted && FFilteredWindow != w) {
        w->installEventFilter(this);
        FFilteredWindow = w;
    } else if (!wanted) {
        FFilteredWindow = nullptr;
    }
}

bool TKestButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FFilteredWindow && event->type() == QEvent::KeyPress && isEnabled() &&
        isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is ignored, so keypad Enter counts as plain, while Shift+Escape or
        // Ctrl+Enter do not click.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && key->key() == Qt::Key_Escape && FCancel) {
            // Returning true consumes the key, so the window and its other controls never see it.
            // A disabled or hidden button lets the key pass.
            click();
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (plain && enter && isDefault()) {
            click();
            return true;
        }
    }
    return QPushButton::eventFilter(watched, event);
}

void TKestButton::EndModal() {
    // A ModalResult of 0 means a click does nothing to the dialog, and a window that is not a
    // QDialog is left open.
    if (FModalResult == 0)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->done(FModalResult);
}

void TKestButton::UpdateActive() {
    // Example: when a line edit in the same dialog has focus, the default button is active; when
    // the focus moves to another button, only that button is. FActive is not repainted here.
    const QWidget* focus = QApplication::focusWidget();
    FActive = focus == this || (focus != nullptr && isDefault() && focus->window() == window() &&
                                qobject_cast<const QAbstractButton*>(focus) == nullptr);
}

void TKestButton::SetImages(TKestImageList* images) {
    if (images == FImages)
        return;
    // Disconnecting the old list stops its Changed signal from repainting this button. FImages is
    // a QPointer, so a deleted list reads null.
    if (FImages)
        disconnect(FImages, nullptr, this, nullptr);
    FImages = images;
    if (images != nullptr)
        connect(images, &TKestImageList::Changed, this, qOverload<>(&QWidget::update));
    update();
}

void TKestButton::SetImageIndex(int index) {
    if (Store(FImageIndex, index))
        update();
}

void TKestButton::SetHotImageIndex(int index) {
    if (Store(FHotImageIndex, index))
        update();
}

void TKestButton::SetPressedImageIndex(int index) {
    if (Store(FPressedImageIndex, index))
        update();
}

void TKestButton::SetDisabledImageIndex(int index) {
    if (Store(FDisabledImageIndex, index))
        update();
}

// --- flat look ---------------------------------------------------------------------------------

void TKestButton::SetFlat(bool value) {
    if (value == FFlat)
        return;
    // Switching flat on or off switches the painting path.
    FFlat = value;
    RecreateWnd();
}

void TKestButton::SetColor(TColor value) {
    FColor = value;
    // While the mouse is over the button the hot colour stays shown; the new colour appears on
    // leave, or blends in at the next dimming tick.
    if (!FEntered)
        FCurrentColor = value;
    update();
}

void TKestButton::SetColorGradient(TColor value) {
    if (value == FColorGradient)
        return;
    FColorGradient = value;
    if (!FEntered)
        FCurrentColorGradient = value;
    update();
}

void TKestButton::SetBorderColor(TColor value) {
    FBorderColor = value;
    if (!FEntered)
        FCurrentBorderColor = value;
    update();
}

void TKestButton::SetHotColor(TColor value) {
    FHotColor = value;
    // A repaint is needed only while hovered, because the hot colour is not shown otherwise.
    if (FEntered) {
        FCurrentColor = value;
        update();
    }
}

void TKestButton::SetHotColorGradient(TColor value) {
    if (value == FHotColorGradient)
        return;
    FHotColorGradient = value;
    if (FEntered) {
        FCurrentColorGradient = value;
        update();
    }
}

void TKestButton::SetHotBorderColor(TColor value) {
    FHotBorderColor = value;
    if (FEntered) {
        FCurrentBorderColor = value;
        update();
    }
}

void TKestButton::SetBorderWidth(int value) {
    if (Store(FBorderWidth, value))
        update();
}

void TKestButton::SetGradient(bool value) {
    if (Store(FGradient, value))
        update();
}

void TKestButton::SetRoundRectRadius(int value) {
    if (Store(FRoundRectRadius, value))
        update();
}

void TKestButton::SetShape(TButtonShape value) {
    if (Store(FShape, value))
        update();
}

// --- picture, layout and texts -----------------------------------------------------------------

void TKestButton::SetLayout(TKestButtonLayout value) {
    if (value == FLayout)
        return;
    FLayout = value;
    // Both branches end in a repaint, since RecreateWnd also calls update().
    if (IsOwnerDrawn())
        update();
    else
        RecreateWnd();
}

void TKestButton::SetMargin(int value) {
    if (Store(FMargin, value))
        update();
}

void TKestButton::SetPicture(const QPixmap& picture) {
    FPicture = picture;
    // Setting or clearing the picture can switch IsOwnerDrawn, so this goes through RecreateWnd.
    RecreateWnd();
}

void TKestButton::SetDisabledPicture(const QPixmap& picture) {
    FDisabledPicture = picture;
    // The disabled picture is visible only while the button is disabled.
    if (!isEnabled())
        RecreateWnd();
}

QPixmap TKestButton::Bitmap() const {
    // A bitmap set this way lives in Picture; the older property never reads anything back.
    return QPixmap();
}

void TKestButton::SetBitmap(const QPixmap& bitmap) {
    SetPicture(bitmap);
}

QPixmap TKestButton::DisabledBitmap() const {
    return QPixmap();
}

void TKestButton::SetDisabledBitmap(const QPixmap& bitmap) {
    // Unlike SetDisabledPicture, this repaints whether or not the button is disabled.
    FDisabledPicture = bitmap;
    RecreateWnd();
}

void TKestButton::SetBitmapTransparent(bool value) {
    if (value == FBitmapTransparent)
        return;
    FBitmapTransparent = value;
    RecreateWnd();
}

void TKestButton::SetDescription(const QString& value) {
    if (value == FDescription)
        return;
    FDescription = value;
    update();
}

void TKestButton::SetDescriptionFont(const QFont& font) {
    FDescriptionFont = font;
    update();
}

void TKestButton::SetOnDraw(TButtonDrawEvent handler) {
    FOnDraw = std::move(handler);
    update();
}

void TKestButton::ChangeScale(int M, int D) {
    // Equal factors change nothing, and D == 0 would divide by zero.
    if (M == D || D == 0)
        return;
    QFont own = font();
    if (own.pixelSize() > 0) {
        // Example, M = 144 and D = 96: a 12 px font becomes 18 px, a margin of 4 becomes 6,
        // PixelsPerInch goes from 96 to 144, and an 80x24 button becomes 120x36. Point-sized fonts
        // are left alone.
        own.setPixelSize(MulDiv(own.pixelSize(), M, D));
        setFont(own);
    }
    if (FDescriptionFont.pixelSize() > 0)
        FDescriptionFont.setPixelSize(MulDiv(FDescriptionFont.pixelSize(), M, D));
    FMargin = MulDiv(FMargin, M, D);
    FPixelsPerInch = MulDiv(FPixelsPerInch, M, D);
    resize(MulDiv(width(), M, D), MulDiv(height(), M, D));
    update();
}

// --- hot-tracking --------------------------------------------------------------------------------

void TKestButton::ApplyDimming() {
    // Steps 0 to 4 give percents 0, 25, 50, 75 and 100, passed with the hot colour first.
    const int percent = FDimmingStep * 100 / DimmingSteps;
    FCurrentColor = BlendColors(FHotColor, FColor, percent);
    FCurrentColorGradient = BlendColors(FHotColorGradient, FColorGradient, percent);
    FCurrentBorderColor = BlendColors(FHotBorderColor, FBorderColor, percent);
}

void TKestButton::StartDimmingTimer(int interval) {
    // An already running timer is kept with its own interval. Re-entering during a fade-out
    // therefore climbs at the 10 ms fade-out pace.
    if (FDimmingTimer == 0)
        FDimmingTimer = startTimer(interval);
}

void TKestButton::StopDimmingTimer() {
    if (FDimmingTimer != 0)
        killTimer(FDimmingTimer);
    // Zero means that no dimming timer runs, and timerEvent relies on it.
    FDimmingTimer = 0;
}

void TKestButton::MouseEntered() {
    // The FEntered guard keeps repeated mouse moves from restarting the fade.
    if (!FFlat || !FFlatHotTrack || FEntered)
        return;
    FEntered = true;
    if (FSmoothHotTrack) {
        // The first hot step shows at once. If a fade-out was at step 3, re-entering drops it to
        // step 1.
        FDimmingStep = 1;
        ApplyDimming();
        StartDimmingTimer(FadeInInterval);
    } else {
        FCurrentColor = FHotColor;
        FCurrentColorGradient = FHotColorGradient;
        FCurrentBorderColor = FHotBorderColor;
    }
    update();
}

void TKestButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    MouseEntered();
}

void TKestButton::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    // A move over the button picks up the hover even when Flat or FlatHotTrack was switched on
    // while the cursor was already inside, so no fresh enter event came.
    MouseEntered();
}

void TKestButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    // Leave does not check FFlat or FFlatHotTrack, so hot colours are undone even if hot-tracking
    // was turned off while hovered.
    if (!FEntered)
        return;
    FEntered = false;
    if (FSmoothHotTrack) {
        // Example: leaving at step 4 shows step 3 (75%) at once. Leaving at step 1 reaches 0, and
        // the first tick then clamps and stops the timer.
        --FDimmingStep;
        ApplyDimming();
        StartDimmingTimer(FadeOutInterval);
    } else {
        FCurrentColor = FColor;
        FCurrentColorGradient = FColorGradient;
        FCurrentBorderColor = FBorderColor;
    }
    update();
}

void TKestButton::timerEvent(QTimerEvent* event) {
    // The toolkit's own button timers (auto-repeat, animated click) keep their meaning.
    if (FDimmingTimer == 0 || event->timerId() != FDimmingTimer) {
        QPushButton::timerEvent(event);
        return;
    }
    // Fading in climbs to DimmingSteps and stops there. Fading out stops only after one tick below
    // zero, clamped back to 0, so the normal colours get one extra repaint.
    FDimmingStep += FEntered ? 1 : -1;
    if (FDimmingStep < 0) {
        FDimmingStep = 0;
        StopDimmingTimer();
    } else if (FDimmingStep == DimmingSteps) {
        StopDimmingTimer();
    }
    ApplyDimming();
    update();
}

void TKestButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A flat face, and a picture with a disabled picture, look different when disabled, so an
    // enabled change must repaint them.
    if (event->type() == QEvent::EnabledChange &&
        (FFlat || (!FPicture.isNull() && !FDisabledPicture.isNull())))
        update();
    // A new parent can give the button a new window, so the key filter follows it.
    if (event->type() == QEvent::ParentChange)
        UpdateWindowFilter();
}
