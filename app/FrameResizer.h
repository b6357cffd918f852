#pragma once

// The resize edges of a frameless window: thin invisible strips along its four sides and
// squares at its corners, kept above the window's contents. Pressing one starts a resize of
// that edge through the platform (QWindow::startSystemResize); where the platform offers none
// (no window manager), the strip resizes the window itself, never below its minimum size.
// The strips are hidden while the window is maximized.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>

class TFrameResizer : public QObject {
    Q_OBJECT
public:
    // Width of the strips at 96 dpi.
    static constexpr int DefaultBorder = 5;

    explicit TFrameResizer(QWidget* AWindow);

    void SetBorderWidth(int APixels);
    int BorderWidth() const { return m_border; }
    void SetEnabled(bool AEnabled);

    // The strip of one edge or corner (Qt::LeftEdge | Qt::TopEdge for the top-left corner).
    QWidget* Grip(Qt::Edges AEdges) const;
    // The new geometry when the given edges are dragged by a distance, kept at least
    // AMinimum in size with the opposite edges fixed.
    static QRect ResizedGeometry(const QRect& AStart, Qt::Edges AEdges, const QPoint& ADelta,
                                 const QSize& AMinimum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TGrip;
    void Arrange();

    QWidget* m_window;
    std::array<TGrip*, 8> m_grips{};
    int m_border = DefaultBorder;
    bool m_enabled = true;
};
