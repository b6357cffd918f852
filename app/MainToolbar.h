#pragma once

#include <QToolBar>

class QLabel;
class QMenu;
class QToolButton;
class TCommandSet;

// The main window's tool bar: Exit, the "Settings" menu (language and style), the view buttons
// under "Display:" and the help commands. It only references commands of the command set.
class TMainToolbar : public QToolBar {
    Q_OBJECT
public:
    TMainToolbar(TCommandSet& commands, QWidget* parent);

    // The "Settings" button's menu and its submenus.
    QMenu* SettingsMenu() const { return m_settingsMenu; }
    QAction* FileSettings() const { return m_fileSettings; }
    QAction* LanguageMenu() const { return m_languageMenu; }
    QAction* StyleMenu() const { return m_styleMenu; }

    // The menu of the overflow button ("»"): the commands the bar has no room for.
    QMenu* OverflowMenu() const { return m_overflowMenu; }
    QToolButton* SettingsButton() const { return m_settingsButton; }

    // Opens the "Settings" menu below its button, or below the overflow button when the bar has
    // no room for it.
    void ShowSettingsMenu();

    // Sizes the bar and its icons for the screen's density: value x pixels per inch / 96.
    void ScaleTo(int APixelsPerInch);

    // The skin's style sheet for the bar and its menus.
    void SetSkinStyleSheet(const QString& sheet);
    void TranslationChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateSettingsMenu();
    void AddViewButtons();
    void CreateOverflowMenu();
    void FillOverflowMenu();
    void ShowOverflowMenu();

    TCommandSet& m_commands;
    QMenu* m_settingsMenu = nullptr;
    QAction* m_fileSettings = nullptr;
    QAction* m_languageMenu = nullptr;
    QAction* m_styleMenu = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QMenu* m_overflowMenu = nullptr;
    QToolButton* m_overflowButton = nullptr;
    QLabel* m_displayLabel = nullptr;
};
