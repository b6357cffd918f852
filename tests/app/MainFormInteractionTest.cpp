// What a user does in the main window, end to end: a real vorn-manager on a private socket, real
// clients (vorn-client processes, some with windows of their own, and clients of this process
// where a test needs exact traffic), and the main window on a private X server, so that the
// popup menus, the close request and bring-to-front act for real. Polls are driven by hand.

#include "DriverRegistry.h"
#include "ManagerFixture.h"
#include "OwnClient.h"
#include "PrivateXServer.h"
#include "XCapture.h"
#include "app/BoxCommands.h"
#include "app/CommandSet.h"
#include "app/DiagramSelection.h"
#include "app/IdentifyTimer.h"
#include "app/Main.h"
#include "app/MainToolbar.h"
#include "app/MyScrollBox.h"
#include "app/PopupMenus.h"
#include "app/TitleBarPanel.h"
#include "controls/KestColor.h"
#include "SettingsFixture.h"
#include "controls/KestMDITabSet.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

using vorn::test::ManagerFixture;

namespace {

// Walks every handle from 1 to 255 and asks the manager for its name, returning the first handle
// whose name matches exactly; handles the manager rejects are skipped, and nullopt means no
// registered client has that name. The buffer is declared inside the loop, so it starts zeroed for
// each handle.
std::optional<TClientHandle> FindClientNamed(const std::string& name) {
    for (int c = 1; c <= 255; ++c) {
        char text[49] = {};
        if (LIN_GetClientParam(static_cast<TClientHandle>(c), ClientParamName, text, sizeof text) ==
                LinErrOk &&
            name == text)
            return static_cast<TClientHandle>(c);
    }
    return std::nullopt;
}

// Reads the client's connected-hardware parameter and takes only its leading 16-bit count; memcpy
// reads it without depending on how the buffer is aligned. A failed query returns 0, so a client
// that has gone away looks like one with no channels.
std::size_t ConnectedChannelCount(TClientHandle client) {
    alignas(THwHandle) unsigned char buffer[512] = {};
    if (LIN_GetClientParam(client, ClientParamConnectedHardware, buffer, sizeof buffer) != LinErrOk)
        return 0;
    std::uint16_t count = 0;
    std::memcpy(&count, buffer, sizeof count);
    return count;
}

// The call's result is ignored: if the query fails, the value stays 0, which cannot be told apart
// from a real zero.
uint32_t ClientValue(TClientHandle client, uint16_t code) {
    uint32_t value = 0;
    LIN_GetClientParam(client, code, &value, sizeof value);
    return value;
}

// Starts at -1, so a failed query cannot pass for a real 0. For example, the bit rate a reset
// leaves on a channel is 0, while a failed read gives -1.
int32_t HardwareValue(THwHandle hw, uint16_t code) {
    int32_t value = -1;
    LIN_GetHardwareParam(hw, code, &value, sizeof value);
    return value;
}

// The map state and WM_STATE of a client's window, seen from a connection of the test's own.
class TXProbe {
public:
    // Connects to the display named by DISPLAY, which main points at the private server, on a
    // connection separate from the toolkit's.
    TXProbe() : m_conn(xcb_connect(nullptr, nullptr)) {}
    ~TXProbe() { xcb_disconnect(m_conn); }
    bool Ok() const { return xcb_connection_has_error(m_conn) == 0; }

    // A null reply, for instance for a destroyed window, counts as not mapped; both viewable and
    // unviewable windows count as mapped.
    bool IsMapped(uint32_t window) const {
        auto* attrs = xcb_get_window_attributes_reply(
            m_conn, xcb_get_window_attributes(m_conn, window), nullptr);
        const bool mapped = attrs && attrs->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attrs);
        return mapped;
    }

    // What a window manager does when it minimizes a window: unmapped, WM_STATE Iconic.
    void Minimize(uint32_t window) const {
        // Interning with only_if_exists 0 creates the atom if the server does not know it yet.
        auto* reply =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, 8, "WM_STATE"), nullptr);
        // In ICCCM terms, the WM_STATE property holds the state, 3 (IconicState), followed by no
        // icon window, written with format 32 and two items.
        const uint32_t iconic[2] = {3, XCB_NONE};
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, reply->atom, reply->atom, 32, 2,
                            iconic);
        std::free(reply);
        xcb_unmap_window(m_conn, window);
        // This round trip flushes the property change and the unmap and waits until the server has
        // handled them, so a following IsMapped sees the window unmapped.
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

private:
    xcb_connection_t* m_conn;
};

// Each test gets a fresh driver registry in its own temporary directory and a manager of its own.
// Clients, the form and the X server are reached through the helpers below.
class MonitorInteraction : public testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp stops the test before its body runs, so no test runs without
        // a manager.
        ASSERT_TRUE(vorn::test::UseDriverRegistry(m_dir));
        ASSERT_TRUE(m_lin.startManager()) << m_lin.managerLog();
    }

    void TearDown() override {
        // The form goes first, while the manager, the resource strings and the registry
        // environment it was built with still exist.
        m_form.reset();
        KestClearResourceStrings();
        // Unset here so the variable does not carry over into the next test of the same process.
        qunsetenv("KEST_MACHINE_REGISTRY");
    }

    TMainForm& ShowForm() {
        m_form = std::make_unique<TMainForm>();
        m_form->resize(900, 700);
        m_form->show();
        // With the timer stopped, no timed poll can change the diagram while a test checks it;
        // later changes show up only through PollNow or through commands that rebuild the diagram
        // themselves.
        m_form->PollTimer()->stop();
        return *m_form;
    }

    // The expected channel count is the number of "--connect" arguments. For example,
    // {"--connect", "1", "--window"} gives 1, and no extra arguments give 0, so the wait then only
    // needs the name to be registered.
    pid_t StartClient(const std::string& name, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--name", name};
        args.insert(args.end(), more.begin(), more.end());
        const pid_t pid = m_lin.startClient(args);
        // A client registers first and connects afterwards: wait for its channels too, or a
        // poll in between shows it without them.
        std::size_t channels = 0;
        for (const std::string& arg : more)
            channels += arg == "--connect" ? 1 : 0;
        // EXPECT rather than ASSERT: a timeout prints the client's log and still returns the pid
        // to the caller.
        EXPECT_TRUE(ManagerFixture::waitUntil([&] {
            const auto client = FindClientNamed(name);
            return client.has_value() && ConnectedChannelCount(*client) == channels;
        })) << m_lin.clientLog(pid);
        return pid;
    }

    // Maps the name to its manager handle and searches the clients of every net for a box with
    // that handle. It returns nullptr when the name is not registered or when the form has no box
    // for it, and tests use this to check that a box has disappeared.
    TLINClientDisplay* ClientBox(const std::string& name) const {
        const auto handle = FindClientNamed(name);
        for (const auto& net : m_form->Nets())
            for (TClientDisplay* box : net->Clients())
                if (handle && static_cast<TLINClientDisplay*>(box)->Handle() == *handle)
                    return static_cast<TLINClientDisplay*>(box);
        return nullptr;
    }

    // Returns nullptr when the form shows no row for that handle; tests use this to check that a
    // channel row was removed.
    TLINHardwareDisplay* HardwareBox(THwHandle hw) const {
        for (TLINHardwareDisplay* box : m_form->Hardwares())
            if (box->Handle() == hw)
                return box;
        return nullptr;
    }

    // A right click on a box's frame, as the user does it.
    void RightClick(TBaseDisplay* box) {
        // The point is at the middle of the box's width and 3 pixels above its bottom edge.
        QTest::mouseClick(box, Qt::RightButton, {}, QPoint(box->width() / 2, box->height() - 3));
    }

    TCommandSet& Commands() const { return m_form->Commands(); }
    TPopupMenus& Menus() const { return m_form->Menus(); }

    // Hides all three menus so that the next isVisible check refers to the next opening only.
    void CloseMenus() {
        for (QMenu* menu :
             {Menus().MainPopupMenu(), Menus().HwPopupMenu(), Menus().ClientPopupMenu()})
            menu->hide();
    }

    // Key clicks go to the main form itself.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(m_form.get(), key, modifiers);
    }

    QTemporaryDir m_dir;
    ManagerFixture m_lin;
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(MonitorInteraction, RightClickSelectsTheBoxAndOpensItsMenuForThatBox) {
    // Only this client has a window of its own, which is why Bring to front is expected to be
    // enabled for it and disabled for Plain.
    StartClient("Windowed", {"--connect", "1", "--window"});
    StartClient("Plain", {"--connect", "1"});
    ShowForm();
    TLINHardwareDisplay* hardware = HardwareBox(1);
    TLINClientDisplay* windowed = ClientBox("Windowed");
    TLINClientDisplay* plain = ClientBox("Plain");
    ASSERT_TRUE(hardware && windowed && plain);
    ASSERT_NE(windowed->WindowHandle(), 0u);

    RightClick(hardware);
    EXPECT_EQ(m_form->Selected(), hardware);
    EXPECT_TRUE(Menus().HwPopupMenu()->isVisible());
    EXPECT_EQ(Menus().HwTarget(), hardware);
    EXPECT_TRUE(Commands().HwIdentify->isVisible());
    CloseMenus();

    // Each client box is paired with the enabled state expected for Bring to front.
    for (const auto& [box, bringToFront] : {std::pair{windowed, true}, std::pair{plain, false}}) {
        RightClick(box);
        EXPECT_EQ(m_form->Selected(), box);
        EXPECT_TRUE(Menus().ClientPopupMenu()->isVisible());
        EXPECT_EQ(Menus().ClientTarget(), box);
        EXPECT_EQ(Commands().ClientBringToFront->isEnabled(), bringToFront);
        CloseMenus();
    }

    // The empty area: the selection goes, the main menu opens there.
    QWidget* area = m_form->ScrollBoxWidget()->Content();
    // A point 5 pixels in from the content's bottom-right corner, taken to be clear of every box.
    const QPoint empty(area->width() - 5, area->height() - 5);
    // The press and the context-menu request are sent as two separate events: the press must clear
    // the selection and the request must open the main menu.
    QTest::mousePress(area, Qt::RightButton, {}, empty);
    QContextMenuEvent request(QContextMenuEvent::Mouse, empty, area->mapToGlobal(empty));
    QApplication::sendEvent(area, &request);
    EXPECT_EQ(m_form->Selected(), nullptr);
    EXPECT_TRUE(Menus().MainPopupMenu()->isVisible());
    EXPECT_FALSE(Menus().ClientPopupMenu()->isVisible());
    CloseMenus();
}

TEST_F(MonitorInteraction, StatusFramesFollowAndSwitchTheClientsOptionState) {
    // The option is switched on before the client connects; the assertion below checks that the
    // manager kept it.
    StartClient("Framed", {"--connect", "1", "--status-frames", "on"});
    const TClientHandle framed = *FindClientNamed("Framed");
    ASSERT_EQ(ClientValue(framed, ClientParamStatusFrames), 1u) << "set before connecting";
    // A client of this process, registered before the form is shown, so that it gets a box; the
    // test can later unregister it at an exact moment.
    TOwnClient doomed("Doomed");
    ShowForm();
    TLINClientDisplay* box = ClientBox("Framed");
    ASSERT_NE(box, nullptr);

    RightClick(box);
    QAction* statusFrames = Commands().ClientStatusFrames;
    EXPECT_TRUE(statusFrames->isVisible());
    EXPECT_TRUE(statusFrames->isEnabled());
    EXPECT_TRUE(statusFrames->isChecked());
    // Checked straight after the trigger, without waiting, so the switch must reach the manager
    // before trigger returns.
    statusFrames->trigger();
    EXPECT_EQ(ClientValue(framed, ClientParamStatusFrames), 0u);
    CloseMenus();

    // The checked state of the reopened menu follows the value just written: unchecked after
    // switching off, and switching again sets it back to 1.
    RightClick(ClientBox("Framed"));
    EXPECT_FALSE(statusFrames->isChecked());
    statusFrames->trigger();
    EXPECT_EQ(ClientValue(framed, ClientParamStatusFrames), 1u);
    CloseMenus();

    // A client that went away between two polls: switching fails and leaves the error state,
    // in which the command is offered no more.
    TLINClientDisplay* gone = ClientBox("Doomed");
    ASSERT_NE(gone, nullptr);
    // The client leaves the manager, but the form is not polled, so its box stays on screen as it
    // would between two polls.
    doomed.Unregister();
    // Switching a client that no longer exists fails, and the box moves to opError, for which the
    // menu below offers the command disabled.
    gone->SetStatusFrames(opActive);
    ASSERT_EQ(gone->StatusFrames(), opError);
    RightClick(gone);
    EXPECT_TRUE(statusFrames->isVisible());
    EXPECT_FALSE(statusFrames->isEnabled());
    CloseMenus();
}

TEST_F(MonitorInteraction, KillRemovesTheBoxAtOnceAndTheClientLeavesThroughItsWindow) {
    const pid_t pid = StartClient("Victim", {"--connect", "1", "--window"});
    ShowForm();
    TLINClientDisplay* box = ClientBox("Victim");
    ASSERT_NE(box, nullptr);
    RightClick(box);
    Commands().ClientKill->trigger();

    // Checked straight after the trigger: the diagram must already be rebuilt without the box, and
    // since it was the only client, no net is left.
    EXPECT_EQ(ClientBox("Victim"), nullptr) << "rebuilt without waiting for the next poll";
    EXPECT_TRUE(m_form->Nets().empty());
    EXPECT_EQ(m_form->Selected(), nullptr);
    // A normal exit with status 0 plus "window closed" in the client's log shows the client ended
    // through its window closing and was not killed by a signal.
    const int status = m_lin.waitForClientExit(pid);
    ASSERT_TRUE(WIFEXITED(status)) << m_lin.clientLog(pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(m_lin.clientLog(pid).find("window closed"), std::string::npos)
        << m_lin.clientLog(pid);
}

TEST_F(MonitorInteraction, KillAllClientsEmptiesTheChannelsRowAtTheNextPoll) {
    // First and Second share channel 3, and Elsewhere uses channel 1, so it must survive a kill
    // aimed at channel 3.
    StartClient("First", {"--connect", "3"});
    StartClient("Second", {"--connect", "3"});
    StartClient("Elsewhere", {"--connect", "1"});
    ShowForm();
    ASSERT_NE(HardwareBox(3), nullptr);
    RightClick(HardwareBox(3));
    Commands().HwKillAllClients->trigger();
    // The kill alone does not rebuild the diagram; the row only goes when a poll sees the channel
    // has no clients left.
    EXPECT_NE(HardwareBox(3), nullptr) << "the row stays until the poll";

    // Waits until Second has left the manager before polling, so the poll sees the clients of
    // channel 3 gone.
    ASSERT_TRUE(ManagerFixture::waitUntil([] { return !FindClientNamed("Second"); }));
    m_form->PollNow(false);
    EXPECT_EQ(HardwareBox(3), nullptr);
    EXPECT_EQ(ClientBox("First"), nullptr);
    EXPECT_NE(ClientBox("Elsewhere"), nullptr);
}

TEST_F(MonitorInteraction, BringToFrontRestoresAMinimizedClientWindow) {
    // No "--connect", so StartClient waits for registration only.
    StartClient("Hidden", {"--window"});
    ShowForm();
    TLINClientDisplay* box = ClientBox("Hidden");
    ASSERT_NE(box, nullptr);
    const auto window = static_cast<uint32_t>(box->WindowHandle());
    TXProbe x;
    ASSERT_TRUE(x.Ok());
    // The client maps its window on its own schedule, so the test waits for it before minimizing.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return x.IsMapped(window); }));
    // Stands in for a window manager's minimize, so Bring to front has to restore an iconic,
    // unmapped window.
    x.Minimize(window);
    ASSERT_FALSE(x.IsMapped(window));

    RightClick(box);
    Commands().ClientBringToFront->trigger();
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return x.IsMapped(window); }));
}

TEST_F(MonitorInteraction, TabWalksTheBoxesInOrderShiftTabBackAndEscapeClears) {
    ShowForm();
    Key(Qt::Key_Tab);
    // With no boxes, Tab and Shift+Tab both leave nothing selected.
    EXPECT_EQ(m_form->Selected(), nullptr) << "an empty diagram has nothing to select";
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(m_form->Selected(), nullptr);

    StartClient("Loose");
    StartClient("A", {"--connect", "1"});
    StartClient("B", {"--connect", "1"});
    // The clients started after the form was shown, and the timer is stopped, so a poll by hand is
    // needed to show them.
    m_form->PollNow(false);
    // The expected Tab order: the unconnected client first, then channel 1's row, then its clients
    // in the order they were started.
    const std::vector<TBaseDisplay*> order{ClientBox("Loose"), HardwareBox(1), ClientBox("A"),
                                           ClientBox("B")};
    for (TBaseDisplay* box : order)
        ASSERT_NE(box, nullptr);

    for (TBaseDisplay* expected : order) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(m_form->Selected(), expected);
    }
    // One Tab past the last box selects nothing, and the next starts again at the first box.
    Key(Qt::Key_Tab);
    EXPECT_EQ(m_form->Selected(), nullptr) << "past the last box";
    Key(Qt::Key_Tab);
    EXPECT_EQ(m_form->Selected(), order.front()) << "and round again";

    Key(Qt::Key_Escape);
    EXPECT_EQ(m_form->Selected(), nullptr);
    // Shift+Tab arrives as Key_Backtab with the Shift modifier. From no selection it goes to the
    // last box, and the next press goes back one, to A.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(m_form->Selected(), order.back());
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(m_form->Selected(), order[2]);
    EXPECT_TRUE(order[2]->isVisible());
}

TEST_F(MonitorInteraction, ContextMenuKeyOpensTheMenuOfTheSelection) {
    StartClient("Keyed", {"--connect", "1"});
    ShowForm();
    // With nothing selected, the menu key opens the main menu.
    Key(Qt::Key_Menu);
    EXPECT_TRUE(Menus().MainPopupMenu()->isVisible()) << "nothing selected";
    CloseMenus();

    struct TCase {
        TBaseDisplay* Box;
        QMenu* Menu;
    };
    // Selecting a hardware row must open the hardware menu, and selecting a client box the client
    // menu; the main menu must stay closed in both cases.
    for (const TCase& c : {TCase{HardwareBox(1), Menus().HwPopupMenu()},
                           TCase{ClientBox("Keyed"), Menus().ClientPopupMenu()}}) {
        ASSERT_NE(c.Box, nullptr);
        m_form->Selection().SelectDisplay(c.Box);
        Key(Qt::Key_Menu);
        EXPECT_TRUE(c.Menu->isVisible());
        EXPECT_FALSE(Menus().MainPopupMenu()->isVisible());
        // Each case sets only one of the two targets, so the check accepts either.
        EXPECT_TRUE(Menus().HwTarget() == c.Box || Menus().ClientTarget() == c.Box);
        // At the box's bottom-left corner.
        const QPoint corner = c.Box->mapToGlobal(QPoint(0, c.Box->height()));
        // A Manhattan distance of up to 2 pixels allows the menu a small offset from the corner.
        EXPECT_LE((c.Menu->pos() - corner).manhattanLength(), 2);
        CloseMenus();
    }
}

TEST_F(MonitorInteraction, LetterKeysSwitchTheViewAndCheckItsButton) {
    ShowForm();
    const std::pair<Qt::Key, TDisplaymode> cases[] = {
        {Qt::Key_Q, dmQueues},  {Qt::Key_R, dmMsgRate}, {Qt::Key_F, dmFilter},
        {Qt::Key_O, dmOptions}, {Qt::Key_H, dmHandles}, {Qt::Key_S, dmStatus},
    };
    auto* toolbar = m_form->findChild<QToolBar*>(QStringLiteral("Toolbar"));
    ASSERT_NE(toolbar, nullptr);
    for (const auto& [key, mode] : cases) {
        // Each letter is tried both plain and with Shift; both must switch the view.
        for (Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
            // First set a mode other than the target one, so that a switch can be seen. For Key_S
            // the start is dmHandles, and dmStatus is expected after the key; for every other key
            // the start is dmStatus.
            m_form->SetDisplayMode(mode == dmStatus ? dmHandles : dmStatus);
            Key(key, modifiers);
            EXPECT_EQ(m_form->DisplayMode(), mode);
            auto* button =
                qobject_cast<QToolButton*>(toolbar->widgetForAction(m_form->ViewAction(mode)));
            ASSERT_NE(button, nullptr);
            // The tool bar button of the new mode shows checked, so the button follows a switch
            // made by keyboard.
            EXPECT_TRUE(button->isChecked());
        }
    }
    // The last case left dmStatus. X is not a view key, and Ctrl+Q must not be taken for Q, so the
    // mode stays dmStatus.
    Key(Qt::Key_X);
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(m_form->DisplayMode(), dmStatus) << "other keys and combinations pass on";
}

TEST_F(MonitorInteraction, IdentifyAsksTwentyTimesAndStopsWhenTheDeviceIsGone) {
    StartClient("Watcher", {"--connect", "1"});
    ASSERT_EQ(m_lin.plugDevice(7, 1, 1, "Unplugged soon"), LinErrOk);
    THwHandle unplugged = 0;
    {
        THwHandle handles[16] = {};
        int32_t count = 0;
        ASSERT_EQ(LIN_GetAvailableHardware(handles, sizeof handles, &count), LinErrOk);
        // The last handle in the list is taken as the device just plugged in.
        unplugged = handles[count - 1];
    }
    // A client on the new device, so that it has a hardware row the menu can be opened on.
    TOwnClient watcher("On the new device");
    ASSERT_EQ(LIN_ConnectClient(watcher.Handle(), unplugged), LinErrOk);
    ShowForm();

    TIdentifyTimer& identify = m_form->BoxCommands().Identifier();
    RightClick(HardwareBox(1));
    Commands().HwIdentify->trigger();
    CloseMenus();
    EXPECT_EQ(identify.Hardware(), 1);
    EXPECT_TRUE(identify.IsActive());
    // Events are processed inside the wait so the identify timer's real ticks fire; it must stop
    // on its own after TickCount requests.
    EXPECT_TRUE(ManagerFixture::waitUntil([&] {
        QCoreApplication::processEvents();
        return !identify.IsActive();
    }));
    EXPECT_EQ(identify.Count(), TIdentifyTimer::TickCount);
    EXPECT_NE(m_lin.managerLog().find("identify: hardware handle 1 "), std::string::npos);

    // Ticks driven by hand: three requests, the device goes, the next one stops the timer.
    RightClick(HardwareBox(unplugged));
    Commands().HwIdentify->trigger();
    CloseMenus();
    // Calling the tick by hand gives exact counts: three requests succeed, the device is removed,
    // and the fourth tick finds it gone and stops the timer, after which Count reads 4.
    for (int i = 0; i < 3; ++i)
        identify.IdentifyTimerTimer();
    ASSERT_EQ(m_lin.unplugDevice(7), LinErrOk);
    identify.IdentifyTimerTimer();
    EXPECT_FALSE(identify.IsActive());
    EXPECT_EQ(identify.Count(), 4);
}

TEST_F(MonitorInteraction, ResetOnAChannelAndOnAClientReachTheManager) {
    // The vorn-client takes channel 1 as master at 10400; the reset must then clear both mode and
    // bit rate.
    StartClient("Master", {"--connect", "1", "--master", "--bitrate", "10400"});
    TOwnClient sender("Sender");
    TOwnClient receiver("Receiver");
    ASSERT_EQ(LIN_ConnectClient(sender.Handle(), 3), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(receiver.Handle(), 3), LinErrOk);
    // Two clients of this process share channel 3, and one frame from Sender gives Receiver a
    // queue count of 1, which the client reset must bring back to 0.
    ASSERT_EQ(LIN_InitializeHardware(sender.Handle(), 3, LinModeMaster, 19200), LinErrOk);
    const TLinMsg frame{0x10, 1, {}, {7}};
    ASSERT_EQ(LIN_Write(sender.Handle(), 3, &frame), LinErrOk);
    ASSERT_TRUE(ManagerFixture::waitUntil(
        [&] { return ClientValue(receiver.Handle(), ClientParamReceiveQueueCount) == 1; }));
    // The vorn-client sets its bit rate on its own schedule, so the test waits until the manager
    // reports 10400.
    ASSERT_TRUE(
        ManagerFixture::waitUntil([] { return HardwareValue(1, HwParamBitRate) == 10400; }));
    ShowForm();

    RightClick(HardwareBox(1));
    Commands().HwReset->trigger();
    CloseMenus();
    // Read straight after the trigger: the reset must reach the manager before trigger returns.
    EXPECT_EQ(HardwareValue(1, HwParamMode), LinModeNone);
    EXPECT_EQ(HardwareValue(1, HwParamBitRate), 0);

    RightClick(ClientBox("Receiver"));
    Commands().ClientReset->trigger();
    CloseMenus();
    EXPECT_EQ(ClientValue(receiver.Handle(), ClientParamReceiveQueueCount), 0u);
    EXPECT_EQ(ClientValue(receiver.Handle(), ClientParamReceivedMessages), 0u);
    // Sender's transmit count survives, so the client reset touched only the chosen client.
    EXPECT_EQ(ClientValue(sender.Handle(), ClientParamTransmittedMessages), 1u)
        << "only the chosen client";
}

TEST_F(MonitorInteraction, TabStripTakesTheLookOfEachVisualStyle) {
    // A user registry of the test's own, kept for the whole test while the style commands run.
    TPrivateUserRegistry registry;
    TMainForm& form = ShowForm();
    TKestMDITabSet* strip = form.TabSet();
    ASSERT_EQ(strip->Tabs().Count(), 1);
    const TKestMDITab* usb = strip->Tabs().Items(0);
    EXPECT_EQ(usb->Text(), QStringLiteral("USB"));
    EXPECT_EQ(strip->TabIndex(), 0);

    struct StyleCase {
        // Each case calls one style command through a member pointer and gives the expected style,
        // the tab's image indexes and the strip's colour.
        void (TMainForm::*execute)();
        TKestStyle style;
        int image, selectedImage;
        QColor strip;
    };
    const StyleCase cases[] = {
        {&TMainForm::StyleLightExecute, stLight, 0, 1, QColor(0x17, 0x62, 0xA1)},
        {&TMainForm::StyleDarkExecute, stDark, 1, 1, QColor(0x15, 0x62, 0xA3)},
        {&TMainForm::StyleModernExecute, stVS2012, 1, 0, QColor(0xFF, 0xF0, 0xD0)},
    };
    for (const StyleCase& c : cases) {
        (form.*c.execute)();
        EXPECT_EQ(strip->Style(), c.style);
        EXPECT_EQ(usb->ImageIndex(), c.image);
        EXPECT_EQ(usb->SelectedImageIndex(), c.selectedImage);
        const QImage image = strip->grab().toImage();
        // The strip's colour is read from its bottom-right pixel in the grabbed image.
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), c.strip);
        // The one tab is selected and stands on the strip from the left edge.
        const auto tab = strip->TabRects().at(0);
        EXPECT_EQ(tab.Left, 0);
        // The tab's bottom sits on the baseline, BaselineHeight pixels above the strip's bottom
        // edge.
        EXPECT_EQ(tab.Bottom, strip->height() - strip->BaselineHeight());
        EXPECT_EQ(image.pixelColor(1, tab.Bottom - 1), c.strip);
    }
}

// A click outside closes the Settings menu; the button is then drawn as before it was pointed
// at, not hot. The pointer moves through the X server (xdotool), as the user's does: the menu's
// grab and what the toolkit makes of it are what is tested. The clicks run on their own, since
// the open menu runs an event loop of its own until the second click closes it.
TEST_F(MonitorInteraction, SettingsButtonIsNotLeftHotWhenAClickElsewhereClosesItsMenu) {
    TMainForm& form = ShowForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto& toolbar = static_cast<TMainToolbar&>(*form.ToolbarWidget());
    QToolButton* button = toolbar.SettingsButton();
    QWidget* area = form.ScrollBoxWidget()->Content();
    const QPoint elsewhere = area->mapToGlobal(QPoint(area->width() - 20, area->height() - 20));
    const QPoint onButton = button->mapToGlobal(button->rect().center());
    // Turns a screen point into the two xdotool arguments x and y.
    auto at = [](const QPoint& p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                QStringList{QStringLiteral("mousemove")} + at(elsewhere)),
              0)
        << "install xdotool";
    // Gives the toolkit time to see the pointer leave, so that the reference image shows the
    // button not hot.
    QTest::qWait(200);
    // The reference image against which the button's look after the menu closes is compared.
    const QImage cold = button->grab().toImage();

    QSignalSpy shown(toolbar.SettingsMenu(), &QMenu::aboutToShow);
    QSignalSpy hidden(toolbar.SettingsMenu(), &QMenu::aboutToHide);
    // One xdotool run: move onto the button, click, wait a second with the menu open, move
    // elsewhere and click there.
    const QStringList clicks = QStringList{QStringLiteral("mousemove")} + at(onButton) +
                               QStringList{QStringLiteral("click"), QStringLiteral("1"),
                                           QStringLiteral("sleep"), QStringLiteral("1"),
                                           QStringLiteral("mousemove")} +
                               at(elsewhere) + QStringList{QStringLiteral("click"), QStringLiteral("1")};
    QProcess pointer;
    // Started without waiting, since the second click must come while the menu's own loop is
    // running.
    pointer.start(QStringLiteral("xdotool"), clicks);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hidden.count() == 1; }, 20000));
    EXPECT_EQ(shown.count(), 1);
    pointer.waitForFinished(10000);
    // The button may repaint a little after the menu hides, so the test polls for up to 5 seconds
    // for the reference image.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->grab().toImage() == cold; }, 5000))
        << "the Settings button is still drawn hot";
}

// F10 opens the Settings menu below its button; the key comes through the X server, as a
// keyboard's does.
TEST_F(MonitorInteraction, F10OpensTheSettingsMenu) {
    TMainForm& form = ShowForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto& toolbar = static_cast<TMainToolbar&>(*form.ToolbarWidget());
    QMenu* menu = toolbar.SettingsMenu();
    // The key from the X server goes to the active window, so the form must be active first.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The button's menu runs a loop of its own while it is open: look at it from a timer.
    std::optional<QRect> opened;
    QTimer watch;
    // Records the menu's geometry the first time it is visible, then closes it so the menu's loop
    // returns and the wait below can finish.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (menu->isVisible() && !opened) {
            opened = menu->geometry();
            menu->close();
        }
    });
    watch.start(50);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F10")}),
              0)
        << "install xdotool";
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
    QToolButton* button = toolbar.SettingsButton();
    // The menu's top-left corner must be the button's bottom-left corner on screen.
    EXPECT_EQ(opened->topLeft(), button->mapToGlobal(QPoint(0, button->height())));
}

// Pointer steps through the X server, as a user's hand makes them.
void Pointer(const QStringList& steps) {
    // A failed ASSERT here returns from this function only; the calling test goes on, with the
    // failure recorded.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), steps), 0) << "install xdotool";
}

// A mousemove step for xdotool, which callers can join with further steps such as a click.
QStringList At(const QPoint& p) {
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// Where a point of a widget is on the screen, from the X server's idea of its window's place:
// the toolkit's may lag behind a window manager's placement.
QPoint OnServer(QWidget* widget, QPoint point) {
    // Sends the toolkit's pending requests to the server first, so the window's position is
    // current when it is asked for.
    QGuiApplication::sync();
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const QPoint inWindow = widget->mapTo(widget->window(), point);
    // Translates the point from the top-level window into root coordinates; X coordinates are
    // 16-bit, hence the casts.
    auto* t = xcb_translate_coordinates_reply(
        x,
        xcb_translate_coordinates(x, static_cast<xcb_window_t>(widget->window()->winId()), root,
                                  static_cast<int16_t>(inWindow.x()),
                                  static_cast<int16_t>(inWindow.y())),
        nullptr);
    // (-1, -1) stands for a failed translation.
    const QPoint p = t ? QPoint(t->dst_x, t->dst_y) : QPoint(-1, -1);
    std::free(t);
    xcb_disconnect(x);
    return p;
}

// A widget's pixels as the X server shows them inside its window.
QImage OnScreen(QWidget* widget) {
    // Flushes pending drawing to the server before capturing.
    QGuiApplication::sync();
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    // Captures the top-level window, cropped to the widget's rectangle inside it.
    QImage image = vorn::test::CaptureWindow(
        x, static_cast<xcb_window_t>(widget->window()->winId()),
        QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()));
    xcb_disconnect(x);
    return image;
}

// A button drawn hot stays so only while the pointer is over it: not after a tap opened the
// overflow menu and a command was chosen from it, nor after maximize or restore moved the
// caption button away from the still pointer.
TEST_F(MonitorInteraction, HotTrackingEndsWhenThePointerIsNotOverTheButton) {
    TMainForm& form = ShowForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWidget* area = form.ScrollBoxWidget()->Content();
    const QPoint elsewhere = area->mapToGlobal(QPoint(area->width() / 2, area->height() - 20));
    {
        SCOPED_TRACE("overflow button");
        // At the minimum width, some tool bar buttons have no room, so the overflow button
        // appears.
        form.resize(form.minimumSize().width(), 500);
        auto& toolbar = static_cast<TMainToolbar&>(*form.ToolbarWidget());
        auto* extension = toolbar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(extension, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return extension->isVisible(); }, 10000));
        // Parks the pointer over the content area before taking the reference image of the
        // overflow button not hot.
        Pointer(At(area->mapToGlobal(QPoint(area->width() / 2, area->height() - 20))));
        QTest::qWait(300);
        const QImage cold = OnScreen(extension);
        QMenu* menu = toolbar.OverflowMenu();
        Pointer(At(extension->mapToGlobal(extension->rect().center())) +
                QStringList{QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000));
        // Picks an unchecked view command from the menu, so that choosing it visibly checks it.
        // When there are several, the last one wins.
        QAction* view = nullptr;
        for (QAction* action : menu->actions())
            if (Commands().ViewCommands().contains(action) && !action->isChecked())
                view = action;
        ASSERT_NE(view, nullptr);
        Pointer(At(menu->mapToGlobal(menu->actionGeometry(view).center())) +
                QStringList{QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 10000));
        EXPECT_TRUE(view->isChecked()) << "the command was not chosen";
        EXPECT_TRUE(QTest::qWaitFor([&] { return OnScreen(extension) == cold; }, 5000))
            << "the overflow button is still drawn hot";
    }
    {
        SCOPED_TRACE("caption button");
        // A known size at the screen's origin before the caption button is used, with a wait until
        // the form reports that position.
        form.resize(640, 400);
        form.move(0, 0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return form.pos() == QPoint(0, 0); }, 10000));
        QTest::qWait(300);
        TCaptionButton* maximize = form.TitleBar()->MaximizeButton();
        // The hover background's colour without its alpha byte, the same way the captured pixel is
        // masked below.
        const QRgb hot = ToQColor(form.TitleBar()->Colors().HoverBackground).rgb() & 0xFFFFFF;
        // The first click maximizes and the second restores; after each, the button moved away
        // from the still pointer and must lose its hot look.
        for (const bool maximized : {true, false}) {
            // Over the bar first, as a hand moves: the toolkit tracks what the pointer entered
            // from the motion it sees, and takes only the last of the moves it has not handled.
            Pointer(At(OnServer(form.TitleBar(), QPoint(40, maximize->height() / 2))));
            QTest::qWait(300);
            Pointer(At(OnServer(maximize, maximize->rect().center())));
            ASSERT_TRUE(QTest::qWaitFor([&] { return maximize->Hovered(); }, 5000));
            Pointer({QStringLiteral("click"), QStringLiteral("1")});
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized() == maximized; }, 10000));
            EXPECT_TRUE(QTest::qWaitFor([&] {
                // Both the button's hovered state and its drawn pixel at (2, 2) must leave the
                // hover colour.
                return !maximize->Hovered() && (OnScreen(maximize).pixel(2, 2) & 0xFFFFFF) != hot;
            }, 5000)) << (maximized ? "after maximize" : "after restore");
        }
    }
    // Leaves the pointer over the content area so that later tests on the same X server do not
    // start with something hot.
    Pointer(At(elsewhere));
}

// In a window narrower than the tool bar, the overflow button lists exactly the commands whose
// buttons have no room.
TEST_F(MonitorInteraction, OverflowButtonShowsTheHiddenCommands) {
    TMainForm& form = ShowForm();
    form.resize(form.minimumSize().width(), 500);
    auto& toolbar = static_cast<TMainToolbar&>(*form.ToolbarWidget());
    auto* extension = toolbar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(extension, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return extension->isVisible(); }, 10000));

    QList<QAction*> hidden;
    // Collects, in ViewCommands order, the view commands whose tool bar buttons are hidden, then
    // HelpAbout, which must be hidden too.
    for (QAction* view : Commands().ViewCommands())
        if (toolbar.widgetForAction(view)->isHidden())
            hidden << view;
    ASSERT_TRUE(toolbar.widgetForAction(Commands().HelpAbout)->isHidden());
    hidden << Commands().HelpAbout;

    // A synthetic click is enough here: only the menu's contents are checked, not hot tracking.
    QTest::mouseClick(extension, Qt::LeftButton);
    QMenu* menu = toolbar.OverflowMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000));
    QList<QAction*> shown;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            shown << action;
    menu->close();
    // The menu's non-separator actions must match the hidden commands exactly, in the same order.
    EXPECT_EQ(shown, hidden);
}

} // namespace

int main(int argc, char** argv) {
    bool listing = false;
    // The flag is detected before gtest parses the arguments, to choose the platform before
    // QApplication exists.
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    // Test discovery lists the tests offscreen, without a server; a run gets one of its own.
    std::optional<vorn::test::TPrivateXServer> server;
    // Listing needs no display, so the offscreen platform is used and no server is started.
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        server.emplace();
        // An empty display name means the private server did not start.
        if (server->Display().empty()) {
            std::fprintf(stderr, "Xvfb did not start: install xvfb\n");
            return 1;
        }
        // Set before QApplication and before any xcb_connect(nullptr, nullptr) here, so the
        // toolkit, the probes and xdotool all reach the private server.
        qputenv("DISPLAY", server->Display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // QApplication is built before gtest parses the arguments.
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
