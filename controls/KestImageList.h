#pragma once

// A list of equally sized images, drawn by index. Controls that show images
// from a list hold a guarded reference to it: Changed() tells them to repaint,
// and QObject::destroyed tells them the list is gone.

#include <vector>

#include <QObject>
#include <QPixmap>
#include <QSize>

class QPainter;

class TKestImageList : public QObject {
    Q_OBJECT

public:
    explicit TKestImageList(QSize size, QObject* parent = nullptr);

    int Width() const { return m_size.width(); }
    int Height() const { return m_size.height(); }
    QSize Size() const { return m_size; }
    int Count() const { return static_cast<int>(m_images.size()); }

    // An index that names an image of the list.
    bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }

    // Appends an image (scaled to the list's size when it differs) and returns its index.
    int Add(const QPixmap& image);
    // Replaces image `index`; an index outside the list is ignored.
    void Replace(int index, const QPixmap& image);
    void Clear();

    // Image `index`, or a null pixmap for an index outside the list.
    QPixmap Image(int index) const;

    // Draws image `index` with its top-left corner at (x, y); nothing for an invalid index.
    void Draw(QPainter& painter, int x, int y, int index) const;

signals:
    void Changed();

private:
    QPixmap Fitted(const QPixmap& image) const;

    QSize m_size;
    std::vector<QPixmap> m_images;
};
