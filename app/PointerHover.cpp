/*
 * Unless the pointer is inside the widget's visible rectangle, clears its under-mouse attribute
 * and sends it a Leave event and a repaint, after queued events are handled.
 */
#include "app/PointerHover.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

void EndHoverUnlessPointed(QWidget* AWidget) {
    // The guarded pointer skips a widget destroyed before the timer fires.
    QTimer::singleShot(0, AWidget, [widget = QPointer<QWidget>(AWidget)] {
        if (!widget || !widget->testAttribute(Qt::WA_UnderMouse))
            return;
        if (widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(QCursor::pos())))
            return;
        widget->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
        widget->update();
    });
}
