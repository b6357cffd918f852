/*
 * Creates every QAction of the main window with a fixed English caption, an optional icon and, for
 * views, a tag. TranslationChanged later replaces each caption with a resource string. The
 * language and style radio groups start disabled, with Automatic and Modern checked. The six view
 * commands form an exclusive group, tagged upward from dmStatus in the order listed, which
 * ViewAction searches by tag. Update handlers are stored in registration order and run together by
 * UpdateCommands.
 */
#include "app/CommandSet.h"

#include "app/ImageLists.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QActionGroup>

#include <array>

namespace {

// An icon index of -1 (the default) leaves the command without an icon.
QAction* NewCommand(QObject* parent, const char* caption, int icon = -1) {
    auto* command = new QAction(QString::fromLatin1(caption), parent);
    if (icon >= 0)
        command->setIcon(CommandIcon(icon));
    return command;
}

QActionGroup* NewRadioGroup(QObject* parent, std::initializer_list<QAction*> commands) {
    auto* group = new QActionGroup(parent);
    // Exclusive: checking one command unchecks the other commands of the group.
    group->setExclusive(true);
    for (QAction* command : commands) {
        command->setCheckable(true);
        group->addAction(command);
    }
    return group;
}

} // namespace

TCommandSet::TCommandSet(QObject* parent) : QObject(parent) {
    CreateFileCommands();
    CreateViewCommands();
    CreateBoxCommands();
    CreateHelpCommands();
}

void TCommandSet::CreateFileCommands() {
    FileExit = NewCommand(this, "Exit", ciExit);
    FileSavePicture = NewCommand(this, "Save &Picture...");
    FileCopyPicture = NewCommand(this, "&Copy Picture");
    LanguageAutomatic = NewCommand(this, "&Automatic");
    LanguageEnglish = NewCommand(this, "&English", ciEnglish);
    LanguageGerman = NewCommand(this, "&German", ciGerman);
    LanguageGroup = NewRadioGroup(this, {LanguageAutomatic, LanguageEnglish, LanguageGerman});
    // The check is set after grouping, so exclusivity already applies.
    LanguageAutomatic->setChecked(true);
    StyleLight = NewCommand(this, "&Light");
    StyleModern = NewCommand(this, "&Modern");
    StyleDark = NewCommand(this, "&Dark");
    StyleGroup = NewRadioGroup(this, {StyleLight, StyleModern, StyleDark});
    StyleModern->setChecked(true);
    // Choosing a language or a style belongs to the settings and styles; until those are
    // wired the commands are shown, not active.
    for (QAction* command :
         {LanguageAutomatic, LanguageEnglish, LanguageGerman, StyleLight, StyleModern, StyleDark})
        command->setEnabled(false);
}

void TCommandSet::CreateViewCommands() {
    const std::array<std::pair<QAction**, const char*>, 6> views{{
        {&ViewStatus, "&Status"},
        {&ViewQueues, "&Queues"},
        {&ViewMsgRate, "Msg.&Rate"},
        {&ViewFilter, "&Filter"},
        {&ViewOptions, "&Options"},
        {&ViewHandles, "&Handles"},
    }};
    ViewGroup = new QActionGroup(this);
    ViewGroup->setExclusive(true);
    // The tags count up from dmStatus: Status gets dmStatus, Queues dmStatus+1, and Handles
    // dmStatus+5. This relies on TDisplaymode listing the modes in this order.
    int tag = dmStatus;
    for (const auto& [slot, caption] : views) {
        QAction* command = NewCommand(this, caption);
        command->setCheckable(true);
        command->setData(tag++);
        ViewGroup->addAction(command);
        *slot = command;
    }
}

void TCommandSet::CreateBoxCommands() {
    HwReset = NewCommand(this, "&Reset", ciReset);
    HwIdentify = NewCommand(this, "&Identify");
    HwKillAllClients = NewCommand(this, "&Kill all Clients", ciKill);
    ClientReset = NewCommand(this, "&Reset", ciReset);
    ClientBringToFront = NewCommand(this, "&Bring to Front", ciBringToFront);
    ClientKill = NewCommand(this, "&Kill", ciKill);
    ClientStatusFrames = NewCommand(this, "&Status Frames");
    // It checks itself when chosen; the handler reads the new state.
    ClientStatusFrames->setCheckable(true);
    // This is a separate action from HwKillAllClients despite the same caption, so each can be
    // enabled on its own.
    NetKillAllClients = NewCommand(this, "&Kill all Clients", ciKill);
}

void TCommandSet::CreateHelpCommands() {
    HelpContents = NewCommand(this, "&Help", ciHelp);
    HelpAbout = NewCommand(this, "About...", ciAbout);
}

QList<QAction*> TCommandSet::ViewCommands() const {
    return ViewGroup->actions();
}

// A linear search over the group. It returns nullptr when no command carries the mode's tag.
QAction* TCommandSet::ViewAction(TDisplaymode mode) const {
    for (QAction* command : ViewGroup->actions())
        if (command->data().toInt() == mode)
            return command;
    return nullptr;
}

void TCommandSet::TranslationChanged() {
    // The size 25 must equal the number of entries: more entries fail to compile, and fewer leave
    // null commands that the loop would dereference.
    const std::array<std::pair<QAction*, const TResStringRec*>, 25> captions{{
        {FileExit, &Main_FileExit},
        {FileSavePicture, &Main_SavePicture},
        {FileCopyPicture, &Main_CopyPicture},
        {LanguageAutomatic, &Main_LanguageAutomatic},
        {LanguageEnglish, &Main_LanguageEnglish},
        {LanguageGerman, &Main_LanguageGerman},
        {StyleLight, &Main_StyleLight},
        {StyleModern, &Main_StyleModern},
        {StyleDark, &Main_StyleDark},
        {ViewStatus, &Main_ViewStatus},
        {ViewQueues, &Main_ViewQueues},
        {ViewMsgRate, &Main_ViewMsgRate},
        {ViewFilter, &Main_ViewFilter},
        {ViewOptions, &Main_ViewOptions},
        {ViewHandles, &Main_ViewHandles},
        {HwReset, &Main_HardwareReset},
        {HwIdentify, &Main_HardwareIdentify},
        {HwKillAllClients, &Main_HardwareKillAllClients},
        {ClientReset, &Main_ClientReset},
        {ClientBringToFront, &Main_ClientBringToFront},
        {ClientKill, &Main_ClientKill},
        {ClientStatusFrames, &Main_ClientStatusFrames},
        {NetKillAllClients, &Main_NetKillAllClients},
        {HelpContents, &Main_HelpContents},
        {HelpAbout, &Main_HelpAbout},
    }};
    for (const auto& [command, text] : captions)
        command->setText(KestLoadResString(text));
}

void TCommandSet::SetUIStyle(TUIStyle style) {
    // Only the reset icon has a dark variant, and both reset commands share it.
    const QIcon reset = CommandIcon(style == uisDark ? ciResetDark : ciReset);
    HwReset->setIcon(reset);
    ClientReset->setIcon(reset);
}

void TCommandSet::OnUpdate(QAction* command, std::function<void()> handler) {
    // Handlers are appended, so registering the same command twice runs both handlers.
    m_updates.emplace_back(command, std::move(handler));
}

void TCommandSet::UpdateCommands() {
    // Runs the handlers in registration order.
    for (const auto& update : m_updates)
        update.second();
}
