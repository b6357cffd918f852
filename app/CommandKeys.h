#pragma once

#include <QObject>

class QAction;
class QKeySequence;
class QWidget;
class TCommandSet;
class TMainToolbar;

// Keys for the commands of the tool bar and the picture commands, and tooltips that name each
// tool-bar command with its key ("Status (S)", "Exit (Ctrl+Q)") in the current language.
class TCommandKeys : public QObject {
public:
    TCommandKeys(TCommandSet& commands, TMainToolbar& toolbar, QWidget* window);

    // Rewrites the tooltips from the commands' current captions.
    void TranslationChanged();

    // "Caption (Key)", the caption without accelerator marks or a trailing ellipsis.
    static QString ToolTipText(const QString& caption, const QKeySequence& key);

private:
    void AssignKeys();

    TCommandSet& m_commands;
    TMainToolbar& m_toolbar;
    QWidget* m_window;
};
