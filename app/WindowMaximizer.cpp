#include "app/WindowMaximizer.h"

#include "platform/ForeignWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

TWindowMaximizer::TWindowMaximizer(QWidget* AWindow, std::function<bool()> AManagerMaximizes)
    : QObject(AWindow), m_window(AWindow), m_managerMaximizes(std::move(AManagerMaximizes)) {
    if (!m_managerMaximizes) {
        // Other platforms than X11 maximize a window themselves (the offscreen one) or through
        // their compositor.
        m_managerMaximizes = [] {
            return QGuiApplication::platformName() != QLatin1String("xcb") ||
                   ForeignWindow::WindowManagerMaximizes();
        };
    }
    m_window->installEventFilter(this);
}

bool TWindowMaximizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::WindowStateChange)
        StateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState());
    else if (event->type() == QEvent::Show && m_maximizeWhenShown)
        // Showing sets the platform window to the widget's normal size after this event.
        QMetaObject::invokeMethod(
            this, [this] {
                if (m_window->isMaximized())
                    FillWorkArea();
            },
            Qt::QueuedConnection);
    if (event->type() == QEvent::Show)
        m_maximizeWhenShown = false;
    return QObject::eventFilter(watched, event);
}

// Through the platform window where there is one: resizing the widget would end its maximized
// state, as a user's resize does.
void TWindowMaximizer::SetGeometry(const QRect& ARect) {
    if (QWindow* handle = m_window->windowHandle())
        handle->setGeometry(ARect);
    else
        m_window->setGeometry(ARect);
}

void TWindowMaximizer::StateChanged(Qt::WindowStates AOld) {
    const bool wasMaximized = AOld.testFlag(Qt::WindowMaximized);
    const bool maximized = m_window->isMaximized();
    if (maximized == wasMaximized)
        return;
    if (maximized) {
        if (m_managerMaximizes())
            return;
        m_normal = m_window->normalGeometry();
        // A state restored before the window is shown: the window takes its size when it
        // appears, on the monitor it appears on.
        if (m_window->isVisible())
            FillWorkArea();
        else
            m_maximizeWhenShown = true;
        return;
    }
    // Only a size this unit gave is taken back; a window manager restores its own.
    if (m_normal.isValid() && !m_window->isMinimized() && !m_window->isFullScreen())
        SetGeometry(m_normal);
    m_normal = QRect();
    m_maximizeWhenShown = false;
}

void TWindowMaximizer::FillWorkArea() {
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        SetGeometry(screen->availableGeometry());
}
