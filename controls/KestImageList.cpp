/*
 * Stores copies of images fitted to one size and emits Changed after each edit that alters the
 * list. Reads and draws quietly ignore any index outside the list.
 */
#include "controls/KestImageList.h"

#include <QPainter>

TKestImageList::TKestImageList(QSize size, QObject* parent) : QObject(parent), m_size(size) {}

QPixmap TKestImageList::Fitted(const QPixmap& image) const {
    // A null pixmap is stored as it is. Any other image of a different size is stretched to the
    // list size without keeping its aspect ratio.
    if (image.isNull() || image.size() == m_size)
        return image;
    return image.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int TKestImageList::Add(const QPixmap& image) {
    m_images.push_back(Fitted(image));
    emit Changed();
    // The new image is always appended last, so its index is the new count minus one.
    return Count() - 1;
}

void TKestImageList::Replace(int index, const QPixmap& image) {
    if (!IsValidIndex(index))
        return;
    m_images[static_cast<size_t>(index)] = Fitted(image);
    emit Changed();
}

void TKestImageList::Clear() {
    // Clearing an already empty list emits nothing.
    if (m_images.empty())
        return;
    m_images.clear();
    emit Changed();
}

QPixmap TKestImageList::Image(int index) const {
    return IsValidIndex(index) ? m_images[static_cast<size_t>(index)] : QPixmap();
}

void TKestImageList::Draw(QPainter& painter, int x, int y, int index) const {
    if (IsValidIndex(index))
        painter.drawPixmap(x, y, m_images[static_cast<size_t>(index)]);
}
