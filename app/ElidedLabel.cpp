/*
 * Shows a single unwrapped line of plain text that is shortened at its right end with an ellipsis
 * to fit the label's width. The full text is kept apart and re-elided on every change of text or
 * size.
 */
#include "app/ElidedLabel.h"

#include <QFontMetrics>

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TElidedLabel::SetFullText(const QString& text) {
    // An unchanged text returns early and is not elided again.
    if (text == m_strFullText)
        return;
    m_strFullText = text;
    Elide();
}

QSize TElidedLabel::minimumSizeHint() const {
    // Any width will do: the text shortens itself.
    return {0, QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void TElidedLabel::Elide() {
    // Room is the contents width less margin and indent on both sides; a negative value is clamped
    // to zero, which leaves nothing shown.
    const int room = contentsRect().width() - 2 * margin() - 2 * indent();
    setText(fontMetrics().elidedText(m_strFullText, Qt::ElideRight, std::max(0, room)));
}
