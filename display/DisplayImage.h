#pragma once

#include <QPixmap>
#include <QWidget>

class IDisplayHost;
class TBaseDisplay;

// The icon of a diagram box: a transparent picture drawn centred in its bounds. A mouse
// press on it reaches the host with the box it belongs to.
class TDisplayImage : public QWidget {
public:
    TDisplayImage(QWidget* parent, const QRect& bounds);

    const QPixmap& Picture() const { return m_picture; }
    void SetPicture(const QPixmap& picture);
    void SetOwnerBox(IDisplayHost* host, TBaseDisplay* box);
    TBaseDisplay* OwnerBox() const { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    IDisplayHost* m_host = nullptr;
    TBaseDisplay* m_box = nullptr;
};
