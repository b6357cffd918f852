#pragma once

#include <QObject>

#include <functional>

class TCommandSet;
class TIdentifyTimer;
class TPopupMenus;

// The commands that act on one box, each on the target of the menu it belongs to: reset,
// identify and remove all clients of a channel; reset, bring to front, remove and switch the
// status frames of a client. Their results are not examined here: the next poll shows them.
class TBoxCommands : public QObject {
    Q_OBJECT
public:
    // updateDisplay is the main window's polling step (true forces a rebuild).
    TBoxCommands(TCommandSet& commands, TPopupMenus& menus,
                 std::function<void(bool ForceRecreation)> updateDisplay, QObject* parent);

    TIdentifyTimer& Identifier() const { return *m_identifyTimer; }

    void HwResetExecute();
    void HwIdentifyExecute();
    void HwKillAllClientsExecute();
    void ClientResetExecute();
    void ClientBringToFrontExecute();
    void ClientKillExecute();
    void ClientStatusFramesExecute();

private:
    TCommandSet& m_commands;
    TPopupMenus& m_menus;
    std::function<void(bool)> m_updateDisplay;
    TIdentifyTimer* m_identifyTimer;
};
