/*
 * Connects each box command to its handler and carries it out on the hardware channel or client
 * that the popup menus currently target. A handler does nothing to the target when none is set.
 * Identify needs a LIN hardware display and passes its handle to the identify timer that this
 * object owns. Resetting a client, killing it and switching its status frames then call the
 * window's update step, and only killing forces a rebuild.
 */
#include "app/BoxCommands.h"

#include "app/CommandSet.h"
#include "app/IdentifyTimer.h"
#include "app/PopupMenus.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"

#include <QAction>

TBoxCommands::TBoxCommands(TCommandSet& commands, TPopupMenus& menus,
                           std::function<void(bool)> updateDisplay, QObject* parent)
    : QObject(parent), m_commands(commands), m_menus(menus),
      m_updateDisplay(std::move(updateDisplay)), m_identifyTimer(new TIdentifyTimer(this)) {
    // Pairs of a command and a member-function pointer. The loop below connects each command's
    // triggered signal to its handler.
    const std::initializer_list<std::pair<QAction*, void (TBoxCommands::*)()>> handlers{
        {m_commands.HwReset, &TBoxCommands::HwResetExecute},
        {m_commands.HwIdentify, &TBoxCommands::HwIdentifyExecute},
        {m_commands.HwKillAllClients, &TBoxCommands::HwKillAllClientsExecute},
        {m_commands.ClientReset, &TBoxCommands::ClientResetExecute},
        {m_commands.ClientBringToFront, &TBoxCommands::ClientBringToFrontExecute},
        {m_commands.ClientKill, &TBoxCommands::ClientKillExecute},
        {m_commands.ClientStatusFrames, &TBoxCommands::ClientStatusFramesExecute},
    };
    for (const auto& [command, handler] : handlers)
        connect(command, &QAction::triggered, this, handler);
}

void TBoxCommands::HwResetExecute() {
    if (THardwareDisplay* target = m_menus.HwTarget())
        target->Reset();
}

void TBoxCommands::HwIdentifyExecute() {
    // dynamic_cast yields null for any other hardware display type, so Identify then has no
    // effect.
    if (auto* target = dynamic_cast<TLINHardwareDisplay*>(m_menus.HwTarget()))
        m_identifyTimer->Start(target->Handle());
}

void TBoxCommands::HwKillAllClientsExecute() {
    if (THardwareDisplay* target = m_menus.HwTarget())
        target->KillAllClients();
}

void TBoxCommands::ClientResetExecute() {
    if (TClientDisplay* target = m_menus.ClientTarget())
        target->ResetClient();
    // The update runs even when no client was targeted.
    m_updateDisplay(false);
}

void TBoxCommands::ClientBringToFrontExecute() {
    if (TClientDisplay* target = m_menus.ClientTarget())
        target->BringWindowToFront();
}

void TBoxCommands::ClientKillExecute() {
    if (TClientDisplay* target = m_menus.ClientTarget())
        target->KillClient();
    // true forces the display to be rebuilt, unlike the other client commands.
    m_updateDisplay(true);
}

void TBoxCommands::ClientStatusFramesExecute() {
    // The command has checked or unchecked itself already.
    if (auto* target = dynamic_cast<TLINClientDisplay*>(m_menus.ClientTarget()))
        target->SetStatusFrames(m_commands.ClientStatusFrames->isChecked() ? opActive : opInactive);
    m_updateDisplay(false);
}
