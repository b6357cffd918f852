/*
 * Draws and runs the window's own caption bar. Each TCaptionButton paints its background and glyph
 * from its own copy of the colours, picked by state. TTitleBarPanel owns the three buttons and
 * lines them up from its right edge. It paints the title in the space left of them and follows the
 * window through an event filter for activation, state, title and font changes. The window menu's
 * enabled items follow the window state each time it opens. Presses, drags and double clicks on
 * the bar move, maximize or restore the window.
 */
#include "app/TitleBarPanel.h"

#include "app/PointerHover.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QEnterEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWindow>

namespace {

// Caption buttons are this much wider than the bar is high.
constexpr double ButtonAspect = 46.0 / 31.0;

// The window menu is the platform's, so its texts are those the toolkit translates for it.
QString WindowMenuText(const char* text) {
    // The source texts must match the toolkit's strings exactly, or the lookup finds no
    // translation and returns them unchanged.
    return QCoreApplication::translate("QMdiSubWindow", text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCaptionButton

TCaptionButton::TCaptionButton(TCaptionButtonKind AKind, QWidget* AParent)
    : QAbstractButton(AParent), m_kind(AKind) {
    // Clicking a caption button leaves keyboard focus where it was in the window.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TCaptionButton::SetColors(const TTitleBarColors& AColors) {
    m_colors = AColors;
    update();
}

void TCaptionButton::SetWindowActive(bool AActive) {
    if (m_active != AActive) {
        m_active = AActive;
        update();
    }
}

void TCaptionButton::SetRestoreGlyph(bool ARestore) {
    if (m_restore != ARestore) {
        m_restore = ARestore;
        update();
    }
}

// Pressed wins over hovered, and hovered over inactive. A button hovered while the window is
// inactive therefore shows the hover colours.
std::pair<TColor, TColor> TCaptionButton::StateColors() const {
    if (isDown())
        return {m_colors.PressedBackground, m_colors.PressedText};
    if (m_hovered)
        return {m_colors.HoverBackground, m_colors.HoverText};
    if (!m_active)
        return {m_colors.InactiveButtonBackground, m_colors.InactiveButtonText};
    return {m_colors.ButtonBackground, m_colors.ButtonText};
}

void TCaptionButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TCaptionButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TCaptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto [background, glyph] = StateColors();
    painter.fillRect(rect(), ToQColor(background));
    // At the default height of 31 the glyph is 10 pixels square. The minimum of 6 keeps it visible
    // on a very low bar.
    const int side = std::max(6, height() / 3);
    // The stroke thickens with the glyph, so that it is no hairline at high densities: one pixel
    // up to 144 dpi, two at 192.
    painter.setPen(QPen(ToQColor(glyph), std::max(1, side / 10)));
    // Centred in the button: for 46 by 31 and side 10, the box's top-left is (18, 10).
    const QRect box(QPoint((width() - side) / 2, (height() - side) / 2), QSize(side, side));
    PaintGlyph(painter, box);
}

void TCaptionButton::PaintGlyph(QPainter& painter, const QRect& box) const {
    switch (m_kind) {
    case cbkMinimize:
        painter.drawLine(box.left(), box.center().y(), box.right(), box.center().y());
        break;
    case cbkMaximize:
        if (m_restore) {
            // With side 10, d is 2. The front square is the box cut by 2 at the top and right,
            // spanning (18,12) to (25,19). The two lines draw the back square's top and right
            // edges, from (20,10) to (27,10) and down to (27,17).
            const int d = std::max(2, box.width() / 5);
            const QRect front = box.adjusted(0, d, -d, 0);
            painter.drawRect(front);
            painter.drawLine(front.left() + d, box.top(), box.right(), box.top());
            painter.drawLine(box.right(), box.top(), box.right(), front.bottom() - d);
        } else {
            painter.drawRect(box);
        }
        break;
    case cbkClose:
        // The diagonals are antialiased. The +1 offsets carry them to the box's outer edge, since
        // a QRect's right and bottom are one less than left plus width.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawLine(box.topLeft(), box.bottomRight() + QPoint(1, 1));
        painter.drawLine(QPoint(box.left(), box.bottom() + 1), QPoint(box.right() + 1, box.top()));
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// TTitleBarPanel

TTitleBarPanel::TTitleBarPanel(QWidget* AWindow)
    : QWidget(AWindow), m_window(AWindow), m_minimize(new TCaptionButton(cbkMinimize, this)),
      m_maximize(new TCaptionButton(cbkMaximize, this)),
      m_close(new TCaptionButton(cbkClose, this)) {
    setObjectName(QStringLiteral("TitleBarPanel"));
    // paintEvent fills the whole rect, so the toolkit need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_minimize->setObjectName(QStringLiteral("MinimizeButton"));
    m_maximize->setObjectName(QStringLiteral("MaximizeButton"));
    m_close->setObjectName(QStringLiteral("CloseButton"));
    connect(m_minimize, &QAbstractButton::clicked, m_window, &QWidget::showMinimized);
    // Maximize goes through ToggleMaximized, which picks showNormal or showMaximized by the
    // current state.
    connect(m_maximize, &QAbstractButton::clicked, this, &TTitleBarPanel::ToggleMaximized);
    connect(m_close, &QAbstractButton::clicked, m_window, &QWidget::close);
    CreateWindowMenu();
    SetBarHeight(DefaultHeight);
    // Pushes the panel's starting colours to the three buttons.
    SetColors(m_colors);
    m_window->installEventFilter(this);

    // The shortcut belongs to the window, so Alt+Space works wherever the focus is in it. The menu
    // opens just under the bar's left end.
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), m_window);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this,
            [this] { ShowWindowMenu(mapToGlobal(QPoint(0, height()))); });
}

void TTitleBarPanel::CreateWindowMenu() {
    m_windowMenu = new QMenu(this);
    m_windowMenu->setObjectName(QStringLiteral("WindowMenu"));
    m_restoreAction = m_windowMenu->addAction(WindowMenuText("&Restore"), m_window,
                                              &QWidget::showNormal);
    m_minimizeAction = m_windowMenu->addAction(WindowMenuText("Mi&nimize"), m_window,
                                               &QWidget::showMinimized);
    m_maximizeAction = m_windowMenu->addAction(WindowMenuText("Ma&ximize"), m_window,
                                               &QWidget::showMaximized);
    m_windowMenu->addSeparator();
    m_closeAction = m_windowMenu->addAction(WindowMenuText("&Close"), m_window, &QWidget::close);
    m_closeAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    m_closeAction->setShortcutVisibleInContextMenu(true);
    // Alt+F4 works without the menu being open, as users expect of a window.
    m_window->addAction(m_closeAction);
}

// A normal window gets Restore disabled and Minimize and Maximize enabled. A maximized one gets
// Restore and Minimize enabled. Close is never disabled.
void TTitleBarPanel::UpdateWindowMenu() {
    const bool maximized = m_window->isMaximized();
    m_restoreAction->setEnabled(maximized || m_window->isMinimized());
    m_maximizeAction->setEnabled(!maximized);
    m_minimizeAction->setEnabled(!m_window->isMinimized());
}

void TTitleBarPanel::ShowWindowMenu(const QPoint& AGlobalPos) {
    // Refreshed just before opening, so the items match the state at that moment.
    UpdateWindowMenu();
    m_windowMenu->popup(AGlobalPos);
}

void TTitleBarPanel::ToggleMaximized() {
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void TTitleBarPanel::SetColors(const TTitleBarColors& AColors) {
    m_colors = AColors;
    for (TCaptionButton* button : {m_minimize, m_maximize, m_close})
        button->SetColors(AColors);
    update();
}

void TTitleBarPanel::SetBarHeight(int APixels) {
    setFixedHeight(APixels);
    // At 31 pixels each button is 46 by 31; at 62 it is 92 by 62.
    const QSize buttonSize(qRound(APixels * ButtonAspect), APixels);
    for (TCaptionButton* button : {m_minimize, m_maximize, m_close})
        button->setFixedSize(buttonSize);
    // Uses the current width; resizeEvent runs it again when the width changes.
    LayoutButtons();
}

void TTitleBarPanel::LayoutButtons() {
    // Close sits rightmost, then maximize and minimize. At width 500 with 46-pixel buttons, they
    // land at x 454, 408 and 362.
    int x = width();
    for (TCaptionButton* button : {m_close, m_maximize, m_minimize}) {
        x -= button->width();
        button->move(x, 0);
    }
}

void TTitleBarPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutButtons();
    // Maximize and restore move the buttons away from a pointer that stays where it clicked.
    for (TCaptionButton* button : {m_minimize, m_maximize, m_close})
        EndHoverUnlessPointed(button);
}

void TTitleBarPanel::SetWindowActive(bool AActive) {
    if (m_active == AActive)
        return;
    m_active = AActive;
    for (TCaptionButton* button : {m_minimize, m_maximize, m_close})
        button->SetWindowActive(AActive);
    update();
}

void TTitleBarPanel::WindowStateChanged() {
    m_maximize->SetRestoreGlyph(m_window->isMaximized());
    UpdateWindowMenu();
}

bool TTitleBarPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::ActivationChange:
            // Reads the window's current activation rather than anything carried by the event.
            SetWindowActive(m_window->isActiveWindow());
            break;
        case QEvent::WindowStateChange:
            WindowStateChanged();
            break;
        case QEvent::WindowTitleChange:
        case QEvent::FontChange:
            update();
            break;
        default:
            break;
        }
    }
    // Events are only watched, never consumed, so the window still receives them.
    return QWidget::eventFilter(watched, event);
}

void TTitleBarPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(m_active ? m_colors.Background : m_colors.InactiveBackground));
    // The caption ends at the minimize button and keeps an indent free at both ends. At height 31
    // the indent is 10, so with minimize at 362 the text gets x 10 and width 342, cut with an
    // ellipsis at the right.
    const int buttonsLeft = m_minimize->x();
    const int indent = height() / 3;
    const QRect textRect(indent, 0, std::max(0, buttonsLeft - 2 * indent), height());
    painter.setPen(ToQColor(m_active ? m_colors.Text : m_colors.InactiveText));
    painter.setFont(m_window->font());
    const QString caption = painter.fontMetrics().elidedText(m_window->windowTitle(),
                                                             Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, caption);
}

void TTitleBarPanel::mousePressEvent(QMouseEvent* event) {
    // A right press opens the menu at the pointer and leaves the move and double-click state
    // untouched.
    if (event->button() == Qt::RightButton) {
        ShowWindowMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // A window manager that moves the window takes the mouse until the button is released,
    // so the toolkit may never see the double click: the bar recognises it itself.
    const bool secondClick = m_lastPress.isValid() &&
                             m_lastPress.elapsed() < QApplication::doubleClickInterval() &&
                             (global - m_lastPressGlobal).manhattanLength() <
                                 QApplication::startDragDistance();
    // Invalidating the timer keeps a third quick press from toggling again.
    if (secondClick) {
        m_lastPress.invalidate();
        ToggleMaximized();
        return;
    }
    m_lastPress.start();
    m_lastPressGlobal = global;
    // On X11 the move starts only once the pointer is dragged: a window manager handed a move
    // on a mere press keeps moving the window after a quick release it never saw, and takes the
    // second press of a double click for itself. A Wayland compositor ends a move with the
    // release and sees the double click; it needs the move asked for with the press, as it
    // does not let a window place itself by the distance dragged so far.
    m_movePending = !m_window->isMaximized();
    m_manualMove = false;
    // Kept for a move by hand, so the window holds the same point under the pointer.
    m_pressOffset = global - m_window->pos();
    if (m_movePending && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        StartMove();
}

void TTitleBarPanel::StartMove() {
    m_movePending = false;
    QWindow* handle = m_window->windowHandle();
    // Falls back to moving by hand when the window has no native handle or the platform refuses
    // the system move.
    m_manualMove = !(handle && handle->startSystemMove());
}

void TTitleBarPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint global = event->globalPosition().toPoint();
    if (m_movePending &&
        (global - m_lastPressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
        // Once a drag starts, the press no longer counts toward a double click.
        m_lastPress.invalidate();
        StartMove();
    }
    if (m_manualMove)
        m_window->move(global - m_pressOffset);
}

// Ends only the pending and hand-driven moves; a system move ends on the platform's side.
void TTitleBarPanel::mouseReleaseEvent(QMouseEvent*) {
    m_movePending = false;
    m_manualMove = false;
}

void TTitleBarPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Clears all press and move state, so the next press starts fresh and no drag follows the
        // toggle.
        m_lastPress.invalidate();
        m_movePending = false;
        m_manualMove = false;
        ToggleMaximized();
    }
}
