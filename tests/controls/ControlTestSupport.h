#pragma once

// Helpers for the control tests: a host of known background colour to render
// a control on, and a watcher that tells whether a change makes a control
// repaint.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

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

// A control that counts its paint events.
template <class Control>
class Counting : public Control {
public:
    using Control::Control;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        Control::paintEvent(event);
    }
};

class Sentinel : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A shown window with the control and a sentinel beside it. A change is judged
// by whether the control repaints in the same pass as the sentinel, which is
// asked to repaint right after the change: both are flushed together.
template <class Control>
class RepaintWatch {
public:
    RepaintWatch() : control(&window), sentinel(&window) {
        window.resize(300, 200);
        control.setGeometry(10, 10, 100, 60);
        sentinel.setGeometry(250, 10, 20, 20);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        Settle();
    }

    // Lets every pending repaint happen, then forgets it.
    void Settle() {
        WaitForSentinel();
        control.paints = 0;
    }

    bool Repaints(const std::function<void()>& change) {
        control.paints = 0;
        change();
        WaitForSentinel();
        return control.paints > 0;
    }

    QWidget window;
    Counting<Control> control;
    Sentinel sentinel;

private:
    void WaitForSentinel() {
        sentinel.paints = 0;
        sentinel.update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sentinel.paints > 0; }, 10000));
    }
};
