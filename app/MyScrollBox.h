#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QWidget>

class IDisplayHost;

// The diagram area's content: every box, label, icon and connector is a child of it and placed
// in its coordinates. It draws nothing itself; the scroll box paints the background behind it.
class TDiagramContent : public QWidget {
    Q_OBJECT
public:
    explicit TDiagramContent(QWidget* parent);

signals:
    // A mouse press on the empty diagram area (not on a box).
    void EmptyAreaMouseDown(QMouseEvent* event);
    // A context-menu request on the empty diagram area, in content coordinates.
    void EmptyAreaContextMenu(const QPoint& pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // An icon, label or frame of a box: a press there belongs to the box.
    static bool IsBoxPart(const QWidget* widget);
};

// The scrolling diagram area. It scrolls in both directions over the extent of its content's
// children, can lock its drawing and suspend its scroll-range recalculation (both nest), and
// paints its own background: the background colour with a 35-pixel gradient band kept at the
// bottom of the visible area, also while scrolling.
class TMyScrollBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    TMyScrollBox(IDisplayHost& host, QWidget* parent);

    // Parent of every element of the diagram.
    TDiagramContent* Content() const { return m_content; }

    void LockDrawing();
    void UnlockDrawing();
    bool DrawingLocked() const { return m_nDrawLocks > 0; }

    // While suspended, the scroll ranges stay as they were (positions set meanwhile are clamped
    // to the old ranges); when the last suspension ends they are recomputed from the children
    // and the positions clamped to them.
    void DisableAutoRange();
    void EnableAutoRange();
    bool AutoRangeSuspended() const { return m_nRangeLocks > 0; }

    int HorzPosition() const;
    int VertPosition() const;
    void SetHorzPosition(int pos);
    void SetVertPosition(int pos);

    // Recomputes the scroll ranges from the children now (also done on resize and whenever the
    // last suspension ends).
    void UpdateScrollRanges();

    // Scrolls just enough to bring the rectangle (content coordinates) into view.
    void EnsureVisible(const QRect& rect);

    // Extra space kept right of and below the rightmost and lowest element.
    void SetTrailingMargin(int margin);

    // How far the diagram reaches: the rightmost and lowest element plus the trailing margin.
    QSize ChildrenExtent() const;

    static constexpr int BandHeight = 35;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ShowContentAsOneRepaint();
    void PlaceContent();

    IDisplayHost& m_host;
    TDiagramContent* m_content;
    int m_nDrawLocks = 0;
    int m_nRangeLocks = 0;
    int m_nTrailingMargin = 0;
};
