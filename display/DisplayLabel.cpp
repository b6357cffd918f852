/*
 * Paints one text line of a diagram box in its colour and alignment, wrapped or elided to the
 * widget's width, and passes mouse presses to the host with the owning box once SetOwnerBox has
 * named both.
 */
#include "display/DisplayLabel.h"

#include "display/DisplayHost.h"

#include <QMouseEvent>
#include <QPainter>

TDisplayLabel::TDisplayLabel(QWidget* parent, const QRect& bounds, bool wordWrap)
    : QWidget(parent), m_wordWrap(wordWrap) {
    setGeometry(bounds);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

// Each setter schedules a repaint only when the value really changes, so a refresh that sets the
// same text again paints nothing.
void TDisplayLabel::SetCaption(const QString& caption) {
    if (m_caption != caption) {
        m_caption = caption;
        update();
    }
}

void TDisplayLabel::SetAlignment(Qt::Alignment alignment) {
    if (m_alignment != alignment) {
        m_alignment = alignment;
        update();
    }
}

void TDisplayLabel::SetFontColor(TColor color) {
    if (m_fontColor != color) {
        m_fontColor = color;
        update();
    }
}

void TDisplayLabel::SetOwnerBox(IDisplayHost* host, TBaseDisplay* box) {
    m_host = host;
    m_box = box;
}

QString TDisplayLabel::ShownText() const {
    if (m_wordWrap)
        return m_caption;
    // A caption too wide for the label keeps its start and ends in an ellipsis within the current
    // width.
    return fontMetrics().elidedText(m_caption, Qt::ElideRight, width());
}

void TDisplayLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(ToQColor(m_fontColor, palette()));
    // AlignTop is always added, so text sits at the top whatever vertical flag was set;
    // TextShowMnemonic is absent, so "&" is drawn as is.
    const int flags = static_cast<int>(m_alignment | Qt::AlignTop) |
                      (m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    painter.drawText(rect(), flags, ShownText());
}

void TDisplayLabel::mousePressEvent(QMouseEvent* event) {
    if (m_host != nullptr && m_box != nullptr)
        m_host->OnDisplayMouseDown(m_box, event);
    else
        QWidget::mousePressEvent(event);
}
