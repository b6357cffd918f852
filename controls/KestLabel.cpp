/*
 * Stores the text colour as a TColor and writes its resolved form into the palette's WindowText.
 * With hot tracking on, entering saves the current colour and switches to the hot colour,
 * optionally with underline; leaving restores both. A click is a left press followed by a left
 * release inside the label.
 */
#include "controls/KestLabel.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>

TKestLabel::TKestLabel(QWidget* parent) : QLabel(parent) {
    ApplyFontColor();
}

TKestLabel::TKestLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    ApplyFontColor();
}

void TKestLabel::SetFontColor(TColor color) {
    if (color == m_clFontColor)
        return;
    m_clFontColor = color;
    ApplyFontColor();
}

// System colours are resolved against the surrounding palette, not the label's
// own (which carries the resolved text colour).
void TKestLabel::ApplyFontColor() {
    const QPalette surrounding =
        parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette();
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ToQColor(m_clFontColor, surrounding));
    // The flag lets changeEvent tell this palette change from one coming from outside. Without it,
    // the label's own setPalette would trigger ApplyFontColor again.
    m_fApplyingColor = true;
    setPalette(p);
    m_fApplyingColor = false;
}

void TKestLabel::SetUnderline(bool underline) {
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
}

void TKestLabel::enterEvent(QEnterEvent* event) {
    if (m_fHotTrack) {
        if (m_fHotUnderline)
            SetUnderline(true);
        // Saved on every entry so that leaveEvent can restore whatever colour was set before
        // hovering.
        m_clOrigFontColor = m_clFontColor;
        if (m_clFontColor != m_clHotFontColor)
            SetFontColor(m_clHotFontColor);
    }
    QLabel::enterEvent(event);
    emit MouseEnter();
}

void TKestLabel::leaveEvent(QEvent* event) {
    if (m_fHotTrack) {
        if (m_fHotUnderline)
            SetUnderline(false);
        SetFontColor(m_clOrigFontColor);
    }
    QLabel::leaveEvent(event);
    emit MouseLeave();
}

void TKestLabel::mousePressEvent(QMouseEvent* event) {
    m_fPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TKestLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The release must follow a left press and land inside the label; pressing and dragging out
    // cancels the click.
    const bool click = m_fPressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_fPressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit Clicked();
}

void TKestLabel::changeEvent(QEvent* event) {
    // An explicit colour does not depend on any palette, so only a system colour is resolved again
    // after a reparent or an outside palette change.
    const bool surroundingChanged = event->type() == QEvent::ParentChange ||
                                    (event->type() == QEvent::PaletteChange && !m_fApplyingColor);
    QLabel::changeEvent(event);
    if (surroundingChanged && IsSystemColor(m_clFontColor))
        ApplyFontColor();
}
