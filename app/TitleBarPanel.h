#pragma once

// The window's own caption bar, drawn in place of the system's on a frameless window: the
// window's title and the minimize, maximize/restore and close buttons, in the colours of the
// current visual style (normal, hovered, pressed, and the inactive colours while another window
// has the focus). Dragging it moves the window (a press alone moves nothing), a double click maximizes or restores it, and a
// right click or Alt+Space opens the window menu. Moving goes through the platform
// (QWindow::startSystemMove), so the window manager or compositor does it where it can; where
// none offers it, the bar moves the window itself.

#include "app/StyleCommands.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>

class QMenu;
class QAction;

enum TCaptionButtonKind { cbkMinimize, cbkMaximize, cbkClose };

class TCaptionButton : public QAbstractButton {
    Q_OBJECT
public:
    TCaptionButton(TCaptionButtonKind AKind, QWidget* AParent);

    TCaptionButtonKind Kind() const { return m_kind; }
    void SetColors(const TTitleBarColors& AColors);
    void SetWindowActive(bool AActive);
    // Shows the restore glyph instead of the maximize glyph.
    void SetRestoreGlyph(bool ARestore);
    bool Hovered() const { return m_hovered; }
    // Background and glyph colours for the current state.
    std::pair<TColor, TColor> StateColors() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintGlyph(QPainter& painter, const QRect& box) const;

    TCaptionButtonKind m_kind;
    TTitleBarColors m_colors;
    bool m_active = true;
    bool m_restore = false;
    bool m_hovered = false;
};

class TTitleBarPanel : public QWidget {
    Q_OBJECT
public:
    // Height at 96 dpi; the window scales it.
    static constexpr int DefaultHeight = 31;

    explicit TTitleBarPanel(QWidget* AWindow);

    void SetColors(const TTitleBarColors& AColors);
    const TTitleBarColors& Colors() const { return m_colors; }
    void SetBarHeight(int APixels);
    bool WindowActive() const { return m_active; }

    TCaptionButton* MinimizeButton() const { return m_minimize; }
    TCaptionButton* MaximizeButton() const { return m_maximize; }
    TCaptionButton* CloseButton() const { return m_close; }
    QMenu* WindowMenu() const { return m_windowMenu; }

    // Opens the window menu with its top-left corner at a global position.
    void ShowWindowMenu(const QPoint& AGlobalPos);
    void ToggleMaximized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateWindowMenu();
    void UpdateWindowMenu();
    void WindowStateChanged();
    void SetWindowActive(bool AActive);
    void LayoutButtons();
    void StartMove();

    QWidget* m_window;
    TTitleBarColors m_colors;
    bool m_active = true;
    TCaptionButton* m_minimize;
    TCaptionButton* m_maximize;
    TCaptionButton* m_close;
    QMenu* m_windowMenu = nullptr;
    QAction* m_restoreAction = nullptr;
    QAction* m_minimizeAction = nullptr;
    QAction* m_maximizeAction = nullptr;
    QAction* m_closeAction = nullptr;
    // The last press, to recognise a double click; moving by hand where the platform cannot.
    QElapsedTimer m_lastPress;
    QPoint m_lastPressGlobal;
    bool m_movePending = false; // pressed, not yet dragged
    bool m_manualMove = false;
    QPoint m_pressOffset; // the press point relative to the window
};
