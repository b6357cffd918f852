// The hardware and client boxes reading real values from a manager on a private socket.
#include "FakeDisplayHost.h"
#include "ManagerFixture.h"

#include "display/DisplayLabel.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <memory>

namespace {

using namespace std::chrono_literals;
using vorn::test::ManagerFixture;

// Channel handles follow file order: device 5 gets 1 and 2, device 6 gets 3, device 7 gets 4.
const char* const kHardware = R"(
[device]
type = 2
device-number = 5
id-number = 0xFF
channels = 2

[device]
type = 7
device-number = 6
channels = 1

[device]
type = 3
name = Bench
device-number = 7
id-number = 0x1A2B
channels = 1
)";

// Device 6 has neither a name nor an id number, and device 7 has both; the name and ID tests
// depend on this.
constexpr THwHandle kFd1 = 1, kFd2 = 2, kOddType = 3, kBench = 4;

class LinBoxesTest : public ::testing::Test {
protected:
    LinBoxesTest() : m_lin(kHardware) {}
    // A manager that does not start fails the test here, and the manager's log is printed.
    void SetUp() override { ASSERT_TRUE(m_lin.startManager()) << m_lin.managerLog(); }
    // Resumes first because a test may have paused the manager, and the removals need it to
    // answer; removal results go unchecked because some tests remove their own clients before this
    // runs.
    void TearDown() override {
        m_lin.resumeManager();
        for (TClientHandle c : m_clients)
            LIN_RemoveClient(c);
        EXPECT_TRUE(m_lin.stopManager()) << m_lin.managerLog();
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; the handle is
    // kept for TearDown even when registration fails and leaves it at 0.
    TClientHandle Register(const char* name, std::uint64_t window = 0) {
        TClientHandle client = 0;
        EXPECT_EQ(LIN_RegisterClient(name, window, &client), LinErrOk);
        m_clients.push_back(client);
        return client;
    }

    std::unique_ptr<TLINHardwareDisplay> Hardware(THwHandle hw) {
        return std::make_unique<TLINHardwareDisplay>(m_host, hw, 15, 10);
    }

    // Rows are numbered from 1; the six-entry expectations in the tests rely on RowCount being
    // six.
    static std::vector<QString> Values(const TBaseDisplay& box) {
        std::vector<QString> values;
        for (int row = 1; row <= TBaseDisplay::RowCount; ++row)
            values.push_back(box.Value(row));
        return values;
    }

    // A client counts as existing while the manager still answers a read of its name into the
    // zeroed 49-byte buffer.
    bool ClientExists(TClientHandle client) {
        char name[49] = {};
        return LIN_GetClientParam(client, ClientParamName, name, sizeof name) == LinErrOk;
    }

    ManagerFixture m_lin;
    TFakeDisplayHost m_host;
    std::vector<TClientHandle> m_clients;
};

// As the three cases show, a configured name wins, a channel without a name shows its type's name,
// and a type the box has no name for shows "Unknown".
TEST_F(LinBoxesTest, HardwareNameFallsBackToTheTypeThenToUnknown) {
    struct Case {
        THwHandle hw;
        const char* name;
    } cases[] = {{kFd1, "HALM-USB Pro FD"}, {kOddType, "Unknown"}, {kBench, "Bench"}};
    for (const Case& c : cases)
        EXPECT_EQ(Hardware(c.hw)->NameLabel()->Caption(), c.name) << c.hw;
}

// A device with no id number shows "0h". Every idle channel reads "None" and "Not initialized",
// shows the warning colour on the status row and has 0 in row 6.
TEST_F(LinBoxesTest, StatusRowsOfAnIdleChannel) {
    struct Case {
        THwHandle hw;
        std::vector<QString> values;
    } cases[] = {
        {kFd2, {"FFh", "5", "2", "None", "Not initialized", "0"}},
        {kOddType, {"0h", "6", "1", "None", "Not initialized", "0"}},
        {kBench, {"1A2Bh", "7", "1", "None", "Not initialized", "0"}},
    };
    for (const Case& c : cases) {
        auto box = Hardware(c.hw);
        box->ShowInfo(dmStatus);
        EXPECT_EQ(Values(*box), c.values) << c.hw;
        EXPECT_EQ(box->ParamLabel(1)->Caption(), "ID: ");
        EXPECT_EQ(box->ParamLabel(5)->Caption(), "Status: ");
        EXPECT_EQ(box->ValueLabel(5)->FontColor(), m_host.GetColor(etStatusWarning));
    }
}

TEST_F(LinBoxesTest, ActiveMasterShowsModeBitRateAndOkColour) {
    const TClientHandle client = Register("Master");
    ASSERT_EQ(LIN_ConnectClient(client, kFd1), LinErrOk);
    auto box = Hardware(kFd1);
    box->ShowInfo(dmStatus);
    // Row 6 is the bit rate: 0 before initialization and 19200 after it.
    EXPECT_EQ(box->Value(6), "0");
    // The same box at its next poll: the changed values replace what it showed.
    ASSERT_EQ(LIN_InitializeHardware(client, kFd1, LinModeMaster, 19200), LinErrOk);
    box->ShowInfo(dmStatus);
    EXPECT_EQ(box->Value(4), "Master");
    EXPECT_EQ(box->Value(6), "19200");
    // The test accepts either state, but the OK colour is required in both cases.
    EXPECT_TRUE(box->Value(5) == "Active" || box->Value(5) == "Sleeping")
        << box->Value(5).toStdString();
    EXPECT_EQ(box->ValueLabel(5)->FontColor(), m_host.GetColor(etStatusOk));
}

// A poll that reads the values it read before keeps what the box shows, but not texts of a
// language that is no longer chosen.
TEST_F(LinBoxesTest, UnchangedValuesTakeTheNewLanguagesTextsAtTheNextPoll) {
    auto box = Hardware(kFd2);
    box->ShowInfo(dmStatus);
    ASSERT_EQ(box->ShownSections().size(), 1u);
    EXPECT_EQ(box->ShownSections()[0].Heading, "Bus errors");

    // Only the host's texts change, and nothing the manager reports does, so the new captions can
    // come only from the box reading the texts again.
    m_host.m_texts.Main_Device = QStringLiteral("Gerät");
    m_host.m_texts.Main_BusErrors = QStringLiteral("Busfehler");
    m_host.m_texts.Main_BusErrorParity = QStringLiteral("Parität");
    box->ShowInfo(dmStatus);
    EXPECT_EQ(box->ParamLabel(2)->Caption(), "Gerät: ");
    ASSERT_EQ(box->ShownSections().size(), 1u);
    EXPECT_EQ(box->ShownSections()[0].Heading, "Busfehler");
    // Rows.at(2) is the section's third row, and its value stays 0.
    EXPECT_EQ(box->ShownSections()[0].Rows.at(2).Param, "Parität");
    EXPECT_EQ(box->ShownSections()[0].Rows.at(2).Value, "0");
}

TEST_F(LinBoxesTest, ShortedBusShowsErrorColourUntilTheViewChanges) {
    ASSERT_EQ(m_lin.shortBus(kBench), LinErrOk);
    TLinStatusRecord status{};
    // Reads the status back, so the test depends on the manager actually reporting a short to
    // ground and not only on the fixture's call succeeding.
    ASSERT_EQ(LIN_GetStatus(kBench, &status), LinErrOk);
    ASSERT_EQ(status.BusState, LinBusShortGround);
    auto box = Hardware(kBench);
    box->ShowInfo(dmStatus);
    EXPECT_EQ(box->Value(5), "Shorted");
    EXPECT_EQ(box->ValueLabel(5)->FontColor(), m_host.GetColor(etStatusError));

    // Switching the view clears all six values, the fifth caption and the status colour.
    box->ShowInfo(dmQueues);
    EXPECT_EQ(Values(*box), std::vector<QString>(6));
    EXPECT_EQ(box->ParamLabel(5)->Caption(), "");
    EXPECT_EQ(box->ValueLabel(5)->FontColor(), m_host.GetColor(etDisplayParam));
}

TEST_F(LinBoxesTest, FilterAndHandleViews) {
    const TClientHandle client = Register("Filtered");
    ASSERT_EQ(LIN_ConnectClient(client, kFd1), LinErrOk);
    // A filter of 1 is shown as two 32-bit halves: 00000000h for bits 63..32 and 00000001h for the
    // bits below.
    ASSERT_EQ(LIN_SetClientFilter(client, kFd1, 1), LinErrOk);
    auto box = Hardware(kFd1);
    box->ShowInfo(dmFilter);
    EXPECT_EQ(Values(*box), (std::vector<QString>{"00000000h", "00000001h", "", "", "", ""}));
    EXPECT_EQ(box->ParamLabel(1)->Caption(), "Filter (63..32): ");

    box->ShowInfo(dmHandles);
    // Row 1 shows kFd1's hardware handle, which is 1.
    EXPECT_EQ(Values(*box), (std::vector<QString>{"1", "", "", "", "", ""}));
    EXPECT_EQ(box->ParamLabel(1)->Caption(), "Hardw. Handle: ");
}

TEST_F(LinBoxesTest, VanishedChannelIsInvalidAndShowsQuestionMarks) {
    auto box = Hardware(kOddType);
    EXPECT_TRUE(box->Valid());
    box->ShowInfo(dmStatus);
    EXPECT_EQ(box->Value(1), "0h");
    // Unplugging device 6 takes away kOddType's channel, and the box reports itself invalid
    // without being polled first.
    ASSERT_EQ(m_lin.unplugDevice(6), LinErrOk);
    EXPECT_FALSE(box->Valid());
    box->ShowInfo(dmStatus);
    EXPECT_EQ(Values(*box), std::vector<QString>(6, "?"));
    EXPECT_EQ(box->ValueLabel(5)->FontColor(), m_host.GetColor(etDisplayParam))
        << "no status colour";
}

// The removals run off the caller's thread: the command returns while the manager does not
// answer, and the clients go once it does.
TEST_F(LinBoxesTest, KillAllClientsRemovesEveryListedClient) {
    const TClientHandle a = Register("A");
    const TClientHandle b = Register("B");
    const TClientHandle elsewhere = Register("Elsewhere");
    const TClientHandle bystander = Register("Bystander");
    for (TClientHandle c : {a, b, elsewhere})
        ASSERT_EQ(LIN_ConnectClient(c, kFd1), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(elsewhere, kFd2), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(bystander, kFd2), LinErrOk);

    // KillAllClients has to return even while the manager is paused, or the test would hang here;
    // only the removals themselves wait.
    m_lin.pauseManager();
    Hardware(kFd1)->KillAllClients();
    EXPECT_TRUE(ClientExists(a)) << "nothing can be removed while the manager is stopped";
    m_lin.resumeManager();
    // Every client on kFd1 is removed, including one that is also on kFd2, while a client that is
    // only on kFd2 stays.
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return !ClientExists(a) && !ClientExists(b); }));
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return !ClientExists(elsewhere); }))
        << "also connected to another channel: not spared";
    EXPECT_TRUE(ClientExists(bystander));
}

TEST_F(LinBoxesTest, ResetGoesThroughTheFirstClientAndIdentifyReachesTheChannel) {
    auto idle = Hardware(kFd2);
    idle->Reset(); // no client on the channel: nothing to reset through
    // Identify also works on an idle channel that has no client.
    EXPECT_TRUE(idle->Identify());

    const TClientHandle client = Register("Master");
    ASSERT_EQ(LIN_ConnectClient(client, kFd1), LinErrOk);
    ASSERT_EQ(LIN_InitializeHardware(client, kFd1, LinModeMaster, 19200), LinErrOk);
    auto box = Hardware(kFd1);
    // The reset goes through the client on kFd1; afterwards the mode row reads None, but the
    // client stays registered.
    box->Reset();
    box->ShowInfo(dmStatus);
    EXPECT_EQ(box->Value(4), "None") << "the reset channel is no longer initialized";
    EXPECT_TRUE(ClientExists(client));

    // Once device 5 is unplugged, Identify returns false.
    ASSERT_EQ(m_lin.unplugDevice(5), LinErrOk);
    EXPECT_FALSE(box->Identify());
}

TEST_F(LinBoxesTest, KillClientRemovesTheClientWhetherOrNotItsWindowCanBeAsked) {
    // The window number is only a value stored with the client; the second client has none, so its
    // value is 0.
    const TClientHandle withWindow = Register("Windowed", 0x400001);
    const TClientHandle withoutWindow = Register("Headless");
    const TClientHandle other = Register("Other");
    for (TClientHandle c : {withWindow, withoutWindow}) {
        TLINClientDisplay box(m_host, c, 0, 50, 100);
        box.BringWindowToFront(); // offscreen: no window system to ask, must not fail
        // KillClient removes the client in both cases, and the unrelated client checked afterwards
        // stays.
        box.KillClient();
        EXPECT_FALSE(ClientExists(c));
    }
    EXPECT_TRUE(ClientExists(other));
}

TEST_F(LinBoxesTest, ClientBoxReadsNameWindowAndStatusFrames) {
    // The literal is split so that the f after the hex escape is not read as one more hex digit of
    // that escape.
    const TClientHandle client = Register("Pr\xC3\xBC"
                                          "fstand",
                                          0x400001);
    TLINClientDisplay box(m_host, client, 0, 50, 100);
    EXPECT_EQ(box.NameLabel()->Caption(), QString::fromUtf8("Prüfstand"));
    EXPECT_EQ(box.WindowHandle(), 0x400001u);
    EXPECT_EQ(box.StatusFrames(), opInactive);

    box.SetStatusFrames(opActive);
    EXPECT_EQ(box.StatusFrames(), opActive);
    box.ShowInfo(dmOptions);
    EXPECT_EQ(box.ParamLabel(1)->Caption(), "Status Frames: ");
    EXPECT_EQ(box.Value(1), "On");
    // Unknown and error cannot be set from outside, so the earlier choice stays.
    for (TOption ignored : {opUnknown, opError}) {
        box.SetStatusFrames(ignored);
        EXPECT_EQ(box.StatusFrames(), opActive);
    }
    box.SetStatusFrames(opInactive);
    box.ShowInfo(dmOptions);
    EXPECT_EQ(box.Value(1), "Off");

    box.ShowInfo(dmHandles);
    EXPECT_EQ(box.Value(1), QString::number(client));
    // In the queue view, row 1 is the receive queue and row 2 is left empty.
    box.ShowInfo(dmQueues);
    EXPECT_EQ(box.Param(1), "RcvQueue");
    EXPECT_EQ(box.Value(1), "0");
    EXPECT_EQ(box.Value(2), "");
}

TEST_F(LinBoxesTest, RemovedClientShowsQuestionMarkAndErrorState) {
    const TClientHandle client = Register("Gone");
    TLINClientDisplay box(m_host, client, 0, 50, 100);
    // The box was built while the client still existed, so it keeps its name; its next read of the
    // client fails.
    ASSERT_EQ(LIN_RemoveClient(client), LinErrOk);
    box.ShowInfo(dmOptions);
    EXPECT_EQ(box.Value(1), "?");
    // Once the box is in the error state, setting a value from outside changes nothing.
    EXPECT_EQ(box.StatusFrames(), opError);
    box.SetStatusFrames(opActive);
    EXPECT_EQ(box.StatusFrames(), opError);

    // A box created for a handle the manager no longer knows falls back to "Label", window 0 and
    // an unknown status-frames state.
    TLINClientDisplay unknown(m_host, client, 0, 150, 100);
    EXPECT_EQ(unknown.NameLabel()->Caption(), "Label");
    EXPECT_EQ(unknown.WindowHandle(), 0u);
    EXPECT_EQ(unknown.StatusFrames(), opUnknown);
}

// Sets the default locale for the guard's lifetime. m_previous is built from the current default
// before the constructor body changes it, so the destructor restores the earlier locale even when
// an ASSERT ends the test early.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

TEST_F(LinBoxesTest, MessageRatesAppearFromTheSecondRefreshWithTheLocalesSeparator) {
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    // Starts a separate client process that connects to channel 1 as master and keeps sending, so
    // the listener has messages to count.
    const pid_t master = m_lin.startClient({"--name", "Master", "--connect", "1", "--master",
                                            "--bitrate", "19200", "--send-rate", "50"});
    ASSERT_GT(master, 0);
    const TClientHandle listener = Register("Listener");
    ASSERT_EQ(LIN_ConnectClient(listener, kFd1), LinErrOk);
    const TClientHandle unconnected = Register("Alone");

    TLINClientDisplay box(m_host, listener, kFd1, 50, 100);
    TLINClientDisplay alone(m_host, unconnected, 0, 150, 100);
    box.ShowInfo(dmMsgRate);
    alone.ShowInfo(dmMsgRate);
    // A rate needs two samples, so the first poll shows a single space.
    EXPECT_EQ(box.Value(1), " ") << "no rate before a second sample";
    EXPECT_EQ(box.ParamLabel(1)->Caption(), "RcvMsg/s: ");

    auto received = [&] {
        std::int32_t count = 0;
        LIN_GetClientParam(listener, ClientParamReceivedMessages, &count, sizeof count);
        return count;
    };
    const std::int32_t before = received();
    // Waiting until the receive counter grows makes sure the second sample differs from the first.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return received() > before; }))
        << m_lin.clientLog(master);
    box.ShowInfo(dmMsgRate);
    alone.ShowInfo(dmMsgRate);
    // One decimal after a comma, as the German locale writes it, with no digit grouping.
    const QRegularExpression germanRate(QStringLiteral("^[0-9]+,[0-9]$"));
    EXPECT_TRUE(germanRate.match(box.Value(1)).hasMatch()) << box.Value(1).toStdString();
    EXPECT_NE(box.Value(1), "0,0");
    EXPECT_EQ(box.Value(2), "0,0") << "the listener sends nothing";
    EXPECT_EQ(alone.Value(1), " ") << "a client on no channel never has a rate";
    EXPECT_EQ(alone.Value(2), " ");

    // Switching to queues and back discards the old sample, so the rate starts over.
    box.ShowInfo(dmQueues);
    box.ShowInfo(dmMsgRate);
    EXPECT_EQ(box.Value(1), " ") << "a new view mode starts afresh";
    m_lin.stopClient(master);
}

} // namespace
