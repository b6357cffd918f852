#pragma once

#include <QObject>

#include <array>
#include <utility>

class QAction;
class QKeyEvent;
class QWidget;
class TCommandSet;
class TDiagramSelection;
class TPopupMenus;

// The main window's preview of every key, ahead of the element that has the focus: Tab and
// Shift+Tab walk the diagram's boxes and Escape clears the selection (so Tab never moves the
// focus), the context-menu key opens the menu of the selected box or the main menu, and the
// letters F, H, O, Q, R and S choose a view.
class TKeyboardPreview : public QObject {
    Q_OBJECT
public:
    TKeyboardPreview(QWidget& form, QWidget& diagramArea, TDiagramSelection& selection,
                     TPopupMenus& menus, TCommandSet& commands);

    // Each gives true when it consumed the key.
    bool FormShortCut(const QKeyEvent& key);
    bool FormKeyDown(const QKeyEvent& key);
    bool FormKeyPress(const QKeyEvent& key);

    // The letter that chooses each view, whatever the language.
    static std::array<std::pair<char16_t, QAction*>, 6> ViewKeys(const TCommandSet& commands);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsForForm(QObject* watched) const;

    QWidget& m_form;
    QWidget& m_diagramArea;
    TDiagramSelection& m_selection;
    TPopupMenus& m_menus;
    TCommandSet& m_commands;
};
