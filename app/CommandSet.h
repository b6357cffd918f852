#pragma once

#include "display/ColorScheme.h"
#include "display/DisplayTypes.h"

#include <QList>
#include <QObject>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;

// Every command of the main window: a named action with its caption, icon, group and tag.
// Tool bar, menus and keys only reference these. Each command may have an update handler;
// UpdateCommands is the one place that runs them all, so every command's enabled, checked
// and visible state is refreshed together.
class TCommandSet : public QObject {
    Q_OBJECT
public:
    explicit TCommandSet(QObject* parent);

    // File
    QAction* FileExit = nullptr;
    QAction* FileSavePicture = nullptr;
    QAction* FileCopyPicture = nullptr;
    QAction* LanguageAutomatic = nullptr;
    QAction* LanguageEnglish = nullptr;
    QAction* LanguageGerman = nullptr;
    QAction* StyleLight = nullptr;
    QAction* StyleModern = nullptr;
    QAction* StyleDark = nullptr;
    // View, tags dmStatus to dmHandles
    QAction* ViewStatus = nullptr;
    QAction* ViewQueues = nullptr;
    QAction* ViewMsgRate = nullptr;
    QAction* ViewFilter = nullptr;
    QAction* ViewOptions = nullptr;
    QAction* ViewHandles = nullptr;
    // Hardware
    QAction* HwReset = nullptr;
    QAction* HwIdentify = nullptr;
    QAction* HwKillAllClients = nullptr;
    // Client
    QAction* ClientReset = nullptr;
    QAction* ClientBringToFront = nullptr;
    QAction* ClientKill = nullptr;
    QAction* ClientStatusFrames = nullptr;
    // Net
    QAction* NetKillAllClients = nullptr;
    // Help
    QAction* HelpContents = nullptr;
    QAction* HelpAbout = nullptr;

    // Radio groups: checking one command of a group unchecks the others.
    QActionGroup* ViewGroup = nullptr;     // group 1
    QActionGroup* LanguageGroup = nullptr; // group 2
    QActionGroup* StyleGroup = nullptr;

    QList<QAction*> ViewCommands() const;
    QAction* ViewAction(TDisplaymode mode) const;

    // Refetches every caption in the current language.
    void TranslationChanged();
    // The icons that have a variant for the Dark style.
    void SetUIStyle(TUIStyle style);

    // Registers the update handler of a command; UpdateCommands runs every registered one.
    void OnUpdate(QAction* command, std::function<void()> handler);
    void UpdateCommands();

private:
    void CreateFileCommands();
    void CreateViewCommands();
    void CreateBoxCommands();
    void CreateHelpCommands();

    std::vector<std::pair<QAction*, std::function<void()>>> m_updates;
};
