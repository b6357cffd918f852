#pragma once

// Hosts a control on a parent of a known background colour and renders both,
// so a test can tell pixels the control painted from pixels it left alone.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

inline const QColor HostBackground(0xFF, 0x00, 0xFF);

class ControlHost {
public:
    ControlHost(int width = 200, int height = 200) {
        m_parent.resize(width, height);
        QPalette p = m_parent.palette();
        p.setColor(QPalette::Window, HostBackground);
        m_parent.setPalette(p);
        m_parent.setAutoFillBackground(true);
    }

    QWidget* Parent() { return &m_parent; }

    // The control's pixels with its own top-left corner as origin, plus a margin
    // of `margin` pixels of the parent on every side.
    QImage Render(const QWidget& control, int margin = 0) {
        const QImage all = m_parent.grab().toImage();
        return all.copy(control.geometry().adjusted(-margin, -margin, margin, margin));
    }

private:
    QWidget m_parent;
};
