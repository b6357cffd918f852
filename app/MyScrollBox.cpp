#include "app/MyScrollBox.h"

#include "controls/KestColor.h"
#include "controls/KestGradient.h"
#include "display/BaseDisplay.h"
#include "display/DisplayHost.h"
#include "display/DisplayImage.h"
#include "display/DisplayLabel.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

TDiagramContent::TDiagramContent(QWidget* parent) : QWidget(parent) {
    // Transparent: the scroll box's viewport paints the background behind the elements.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void TDiagramContent::mousePressEvent(QMouseEvent* event) {
    emit EmptyAreaMouseDown(event);
    QWidget::mousePressEvent(event);
}

void TDiagramContent::contextMenuEvent(QContextMenuEvent* event) {
    // A right press on a box has opened that box's menu already; the request that follows it
    // rises to here from the box's parts and must not open the main menu as well.
    if (!IsBoxPart(childAt(event->pos())))
        emit EmptyAreaContextMenu(event->pos());
    event->accept();
}

bool TDiagramContent::IsBoxPart(const QWidget* widget) {
    if (dynamic_cast<const TBaseDisplay*>(widget))
        return true;
    if (const auto* label = dynamic_cast<const TDisplayLabel*>(widget))
        return label->OwnerBox() != nullptr;
    // Only boxes have icons.
    return dynamic_cast<const TDisplayImage*>(widget) != nullptr;
}

TMyScrollBox::TMyScrollBox(IDisplayHost& host, QWidget* parent)
    : QAbstractScrollArea(parent), m_host(host), m_content(new TDiagramContent(viewport())) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    m_content->move(0, 0);
    m_content->resize(viewport()->size());
}

void TMyScrollBox::LockDrawing() {
    if (m_nDrawLocks++ == 0) {
        viewport()->setUpdatesEnabled(false);
        // Placing elements under a hidden parent costs no invalidation against every sibling;
        // the whole content is shown, and painted, once when the lock ends.
        m_content->hide();
    }
}

void TMyScrollBox::UnlockDrawing() {
    if (m_nDrawLocks == 0)
        return;
    if (--m_nDrawLocks == 0) {
        // Updates come back while the content is still hidden, so that no element queues a
        // repaint of its own when they do.
        viewport()->setUpdatesEnabled(true);
        ShowContentAsOneRepaint();
    }
}

void TMyScrollBox::ShowContentAsOneRepaint() {
    // Showing a widget queues a deferred repaint request for each of its descendants. Qt
    // would then list every element as a dirty widget of its own and, at the next paint,
    // compare each against all its siblings: quadratic in the ~1,900 elements of a large
    // diagram. One repaint of the viewport covers every element, so the requests queued by
    // this show are dropped. Requests pending from before are delivered first, so only
    // this show's requests go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    m_content->show();
    QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
    viewport()->update();
    // Qt leaves opaque widgets out of their parent's repaint: it counts on their own repaint
    // requests, and those were just dropped. Such an element (none of the diagram's elements
    // is one) must ask again, or it is never drawn.
    for (QObject* object : m_content->children()) {
        auto* element = qobject_cast<QWidget*>(object);
        if (element != nullptr && !element->isHidden() &&
            (element->testAttribute(Qt::WA_OpaquePaintEvent) || element->autoFillBackground()))
            element->update();
    }
}

void TMyScrollBox::DisableAutoRange() {
    ++m_nRangeLocks;
}

void TMyScrollBox::EnableAutoRange() {
    if (m_nRangeLocks == 0)
        return;
    if (--m_nRangeLocks == 0)
        UpdateScrollRanges();
}

int TMyScrollBox::HorzPosition() const {
    return horizontalScrollBar()->value();
}

int TMyScrollBox::VertPosition() const {
    return verticalScrollBar()->value();
}

void TMyScrollBox::SetHorzPosition(int pos) {
    horizontalScrollBar()->setValue(pos);
    PlaceContent();
}

void TMyScrollBox::SetVertPosition(int pos) {
    verticalScrollBar()->setValue(pos);
    PlaceContent();
}

void TMyScrollBox::SetTrailingMargin(int margin) {
    if (margin == m_nTrailingMargin)
        return;
    m_nTrailingMargin = margin;
    if (!AutoRangeSuspended())
        UpdateScrollRanges();
}

QSize TMyScrollBox::ChildrenExtent() const {
    int right = 0;
    int bottom = 0;
    for (QObject* object : m_content->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isHidden())
            continue;
        const QRect g = child->geometry();
        right = std::max(right, g.x() + g.width());
        bottom = std::max(bottom, g.y() + g.height());
    }
    if (right > 0)
        right += m_nTrailingMargin;
    if (bottom > 0)
        bottom += m_nTrailingMargin;
    return {right, bottom};
}

void TMyScrollBox::UpdateScrollRanges() {
    const QSize extent = ChildrenExtent();
    // Scroll bars take room from the viewport; decide on both with the room they leave.
    const QSize full = maximumViewportSize();
    const int barW = verticalScrollBar()->sizeHint().width();
    const int barH = horizontalScrollBar()->sizeHint().height();
    bool needH = extent.width() > full.width();
    bool needV = extent.height() > full.height();
    if (needH && !needV)
        needV = extent.height() > full.height() - barH;
    if (needV && !needH)
        needH = extent.width() > full.width() - barW;
    const int visibleW = full.width() - (needV ? barW : 0);
    const int visibleH = full.height() - (needH ? barH : 0);

    horizontalScrollBar()->setRange(0, std::max(0, extent.width() - visibleW));
    horizontalScrollBar()->setPageStep(std::max(1, visibleW));
    verticalScrollBar()->setRange(0, std::max(0, extent.height() - visibleH));
    verticalScrollBar()->setPageStep(std::max(1, visibleH));
    m_content->resize(std::max(extent.width(), visibleW), std::max(extent.height(), visibleH));
    PlaceContent();
}

void TMyScrollBox::EnsureVisible(const QRect& rect) {
    const QSize visible = viewport()->size();
    int h = HorzPosition();
    int v = VertPosition();
    if (rect.right() + 1 > h + visible.width())
        h = rect.right() + 1 - visible.width();
    if (rect.left() < h)
        h = rect.left();
    if (rect.bottom() + 1 > v + visible.height())
        v = rect.bottom() + 1 - visible.height();
    if (rect.top() < v)
        v = rect.top();
    SetHorzPosition(h);
    SetVertPosition(v);
}

void TMyScrollBox::PlaceContent() {
    m_content->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TMyScrollBox::scrollContentsBy(int, int) {
    PlaceContent();
    // The band belongs to the visible area, not to the content: repaint everything.
    viewport()->update();
}

void TMyScrollBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!AutoRangeSuspended())
        UpdateScrollRanges();
    viewport()->update();
}

void TMyScrollBox::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    const TColor background = m_host.GetColor(etBackground);
    painter.fillRect(client, ToQColor(background));
    const QRect band(client.left(), client.bottom() + 1 - BandHeight, client.width(), BandHeight);
    DrawGradient(painter, band, background, m_host.GetColor(etBackgroundGradient), goHorizontal,
                 gtLinear);
}
