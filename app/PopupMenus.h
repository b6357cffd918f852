#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QPoint;
class QWidget;
class TBaseDisplay;
class TClientDisplay;
class TCommandSet;
class THardwareDisplay;

// Lets a menu draw the command images at their full size (24 x 24 at 96 dpi, the larger forms
// at higher densities) instead of resampling them to the style's small icon size.
void ShowFullSizeCommandIcons(QMenu* menu);

// The three popup menus: the main menu (views, language, style) on the empty diagram area and
// the panel, the hardware menu and the client menu on a box. A box menu carries its target,
// the box it was opened for; its commands act on that target, not on the current selection.
// The targets are guarded: a rebuild while a menu is open leaves its commands without a target.
class TPopupMenus : public QObject {
    Q_OBJECT
public:
    TPopupMenus(TCommandSet& commands, QWidget* parent);

    QMenu* MainPopupMenu() const { return m_mainPopupMenu; }
    QMenu* HwPopupMenu() const { return m_hwPopupMenu; }
    QMenu* ClientPopupMenu() const { return m_clientPopupMenu; }

    THardwareDisplay* HwTarget() const;
    TClientDisplay* ClientTarget() const;

    void PopupMain(const QPoint& globalPos);
    // The menu of a client or hardware box with that box as its target; false (nothing
    // opened) for any other box.
    bool PopupFor(TBaseDisplay* box, const QPoint& globalPos);

    // What decides the box commands' state, run with every command-state refresh and so just
    // before a menu opens: a hardware or client target enables its menu's commands.
    void HwPopupMenuPopup();
    void ClientPopupMenuPopup();

    void SetSkinStyleSheet(const QString& sheet);
    // The clients' windows are on the bench's desktop, not on this one.
    void SetClientWindowsElsewhere(bool elsewhere) { m_windowsElsewhere = elsewhere; }
    void TranslationChanged();

private:
    void ReturnFocusTo(TBaseDisplay* box);
    void CreateMainPopupMenu(QWidget* parent);
    QMenu* NewMenu(QWidget* parent);

    TCommandSet& m_commands;
    QMenu* m_mainPopupMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_styleMenu = nullptr;
    QMenu* m_hwPopupMenu = nullptr;
    QMenu* m_clientPopupMenu = nullptr;
    QPointer<THardwareDisplay> m_hwTarget;
    QPointer<TClientDisplay> m_clientTarget;
    bool m_windowsElsewhere = false;
};
