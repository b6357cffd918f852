/*
 * Paints a diagram box's icon centred in its transparent bounds, and passes mouse presses to the
 * host with the owning box once SetOwnerBox has named both.
 */
#include "display/DisplayImage.h"

#include "display/DisplayHost.h"

#include <QMouseEvent>
#include <QPainter>

TDisplayImage::TDisplayImage(QWidget* parent, const QRect& bounds) : QWidget(parent) {
    setGeometry(bounds);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TDisplayImage::SetPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void TDisplayImage::SetOwnerBox(IDisplayHost* host, TBaseDisplay* box) {
    m_host = host;
    m_box = box;
}

void TDisplayImage::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // The device-independent size keeps high-DPI pixmaps centred: a 16-wide picture in a 20-wide
    // widget starts at x 2.
    const QSize size = m_picture.deviceIndependentSize().toSize();
    painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, m_picture);
}

void TDisplayImage::mousePressEvent(QMouseEvent* event) {
    if (m_host != nullptr && m_box != nullptr)
        m_host->OnDisplayMouseDown(m_box, event);
    else
        QWidget::mousePressEvent(event);
}
