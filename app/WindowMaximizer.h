#pragma once

// Maximizes the window where nothing else does. A frameless window asks the window manager to
// maximize it (the platform sets the state and its hints); on a bare X server nobody answers,
// and the window would keep its size with the maximized state and glyph. There this unit
// sizes the window to its monitor's work area when it becomes maximized, and gives it back its
// normal place when it leaves that state.

#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

class TWindowMaximizer : public QObject {
    Q_OBJECT
public:
    // AManagerMaximizes tells whether a window manager does it; by default asked of the
    // platform at every change, since a window manager may start or stop at any time.
    explicit TWindowMaximizer(QWidget* AWindow, std::function<bool()> AManagerMaximizes = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StateChanged(Qt::WindowStates AOld);
    void SetGeometry(const QRect& ARect);
    void FillWorkArea();

    QWidget* m_window;
    std::function<bool()> m_managerMaximizes;
    QRect m_normal; // where the window was before this unit maximized it
    bool m_maximizeWhenShown = false;
};
