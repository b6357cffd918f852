#pragma once

#include <QObject>

class QWidget;
class TKestMDITabSet;
class TMainToolbar;
class TTitleBarPanel;

// Names in the current language for the window's parts that show a glyph or a picture instead
// of a caption: the title bar's buttons (the maximize button says "Restore" while the window is
// maximized), the tool bar and the tab strip. Screen readers read these names.
class TAccessibleNames : public QObject {
public:
    TAccessibleNames(QWidget* window, TTitleBarPanel* titleBar, TMainToolbar* toolbar,
                     TKestMDITabSet* tabSet);

    // Renames every part; run after each language change.
    void TranslationChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NameMaximizeButton();

    QWidget* m_window;
    TTitleBarPanel* m_titleBar;
    TMainToolbar* m_toolbar;
    TKestMDITabSet* m_tabSet;
};
