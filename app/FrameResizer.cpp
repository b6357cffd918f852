/*
 * Eight grip widgets, one per side and corner, are made children of the window once and
 * repositioned by Arrange whenever the window is resized, shown, changes state or gains a child. A
 * press first asks the platform for a system resize; only when that is refused does the grip track
 * the mouse itself, computing each new geometry from the geometry at the press and the total mouse
 * offset through ResizedGeometry. Raising the grips on every Arrange keeps them above children
 * added later.
 */
#include "app/FrameResizer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

class TFrameResizer::TGrip : public QWidget {
public:
    TGrip(QWidget* window, Qt::Edges edges) : QWidget(window), m_window(window), m_edges(edges) {
        // The grips paint no background, so they stay invisible over the window's edge.
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(CursorFor(edges));
    }
    Qt::Edges Edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        QWindow* handle = m_window->windowHandle();
        // Manual tracking is used when the window has no native handle yet or the platform refuses
        // the system resize; the press position and start geometry are stored in either case.
        m_manual = !(handle && handle->startSystemResize(m_edges));
        m_pressGlobal = event->globalPosition().toPoint();
        m_startGeometry = m_window->geometry();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_manual || !(event->buttons() & Qt::LeftButton))
            return;
        // The offset is measured from the press, not from the last move, so every step starts
        // again from the stored geometry and errors do not add up.
        const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
        m_window->setGeometry(TFrameResizer::ResizedGeometry(m_startGeometry, m_edges, delta,
                                                             m_window->minimumSize()));
    }
    // Any release ends manual tracking, whichever button it is.
    void mouseReleaseEvent(QMouseEvent*) override { m_manual = false; }

private:
    static Qt::CursorShape CursorFor(Qt::Edges edges) {
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // The top-left and bottom-right corners get the backslash-shaped diagonal cursor, the
            // two others the slash-shaped one.
            const bool mainDiagonal = edges == (Qt::LeftEdge | Qt::TopEdge) ||
                                      edges == (Qt::RightEdge | Qt::BottomEdge);
            return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
        }
        return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    }

    QWidget* m_window;
    Qt::Edges m_edges;
    bool m_manual = false;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
};

TFrameResizer::TFrameResizer(QWidget* AWindow) : QObject(AWindow), m_window(AWindow) {
    const std::array<Qt::Edges, 8> edges{
        Qt::LeftEdge,
        Qt::RightEdge,
        Qt::TopEdge,
        Qt::BottomEdge,
        Qt::LeftEdge | Qt::TopEdge,
        Qt::RightEdge | Qt::TopEdge,
        Qt::LeftEdge | Qt::BottomEdge,
        Qt::RightEdge | Qt::BottomEdge,
    };
    for (std::size_t i = 0; i < edges.size(); ++i) {
        m_grips[i] = new TGrip(AWindow, edges[i]);
        // Names follow the array order, ResizeGrip0 for the left edge up to ResizeGrip7 for the
        // bottom-right corner.
        m_grips[i]->setObjectName(QStringLiteral("ResizeGrip%1").arg(i));
    }
    // Only the window is watched; eventFilter passes every event on unchanged.
    m_window->installEventFilter(this);
    Arrange();
}

void TFrameResizer::SetBorderWidth(int APixels) {
    // Zero or a negative width becomes 1, so a strip never vanishes.
    m_border = std::max(1, APixels);
    Arrange();
}

void TFrameResizer::SetEnabled(bool AEnabled) {
    m_enabled = AEnabled;
    Arrange();
}

QWidget* TFrameResizer::Grip(Qt::Edges AEdges) const {
    for (TGrip* grip : m_grips)
        if (grip->Edges() == AEdges)
            return grip;
    return nullptr;
}

QRect TFrameResizer::ResizedGeometry(const QRect& AStart, Qt::Edges AEdges,
                                     const QPoint& ADelta, const QSize& AMinimum) {
    int left = AStart.left();
    int top = AStart.top();
    // Right and bottom are exclusive edges (left plus width), one past QRect::right(), so the
    // width is exactly right minus left.
    int right = AStart.left() + AStart.width();
    int bottom = AStart.top() + AStart.height();
    const int minWidth = std::max(1, AMinimum.width());
    const int minHeight = std::max(1, AMinimum.height());
    // Start (100, 100, 400, 300) with a minimum of 200 by 150, left edge dragged by +300: left
    // becomes min(400, 500 − 200) = 300, so the width stops at 200 while the right edge stays at
    // 500.
    if (AEdges & Qt::LeftEdge)
        left = std::min(left + ADelta.x(), right - minWidth);
    if (AEdges & Qt::RightEdge)
        right = std::max(right + ADelta.x(), left + minWidth);
    if (AEdges & Qt::TopEdge)
        top = std::min(top + ADelta.y(), bottom - minHeight);
    if (AEdges & Qt::BottomEdge)
        bottom = std::max(bottom + ADelta.y(), top + minHeight);
    return QRect(left, top, right - left, bottom - top);
}

bool TFrameResizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
        // A new child would lie above the grips; arranging again raises them over it.
        case QEvent::ChildAdded:
            Arrange();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TFrameResizer::Arrange() {
    // Grips are still positioned while hidden, so they are in place when shown again.
    const bool visible = m_enabled && !m_window->isMaximized() && !m_window->isFullScreen();
    const int w = m_window->width();
    const int h = m_window->height();
    const int b = m_border;
    // Corners are a little larger than the strips, as users aim for them less precisely.
    const int c = 2 * b;
    for (TGrip* grip : m_grips) {
        const Qt::Edges e = grip->Edges();
        QRect r;
        if (e == Qt::LeftEdge)
            r = QRect(0, c, b, h - 2 * c);
        else if (e == Qt::RightEdge)
            r = QRect(w - b, c, b, h - 2 * c);
        else if (e == Qt::TopEdge)
            r = QRect(c, 0, w - 2 * c, b);
        else if (e == Qt::BottomEdge)
            r = QRect(c, h - b, w - 2 * c, b);
        else
            r = QRect((e & Qt::LeftEdge) ? 0 : w - c, (e & Qt::TopEdge) ? 0 : h - c, c, c);
        grip->setGeometry(r);
        grip->setVisible(visible);
        if (visible)
            grip->raise();
    }
}
