// The monitor end to end: a real vorn-manager on a private socket, real clients (vorn-client
// processes, and clients of this process where a test must connect and disconnect them at a
// chosen moment), and the main window offscreen. Polls are driven by calling PollNow.

#include "ManagerFixture.h"
#include "OwnClient.h"
#include "app/Main.h"
#include "app/MyScrollBox.h"
#include "app/TopologyWatch.h"
#include "controls/KestColor.h"
#include "controls/KestGradient.h"
#include "controls/KestPanel.h"
#include "display/BaseDisplay.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/LayoutMetrics.h"
#include "linapi/VornApi.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using vorn::test::ManagerFixture;

namespace {

const char* const DriverKeyFile =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\vorn_usb]\r\n"
    "\"Start\"=dword:00000003\r\n";
const char* const OtherKeyFile =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\something_else]\r\n";

// The clients the API lists for a channel, in its order.
std::vector<TClientHandle> ChannelClients(THwHandle hw) {
    unsigned char buffer[256] = {};
    if (LIN_GetHardwareParam(hw, HwParamConnectedClients, buffer, sizeof buffer) != LinErrOk)
        return {};
    return {buffer + 1, buffer + 1 + buffer[0]};
}

std::vector<THwHandle> AvailableHardware() {
    THwHandle buffer[256] = {};
    std::int32_t count = 0;
    if (LIN_GetAvailableHardware(buffer, sizeof buffer, &count) != LinErrOk)
        return {};
    return {buffer, buffer + count};
}

// How many channels the client of that name is connected to; 0 when it is not registered.
std::size_t ConnectedChannelsOf(const std::string& name) {
    for (int c = 1; c <= 255; ++c) {
        char text[49] = {};
        unsigned char hardware[512] = {};
        if (LIN_GetClientParam(static_cast<TClientHandle>(c), ClientParamName, text, sizeof text) ==
                LinErrOk &&
            name == text &&
            LIN_GetClientParam(static_cast<TClientHandle>(c), ClientParamConnectedHardware,
                               hardware, sizeof hardware) == LinErrOk)
            return static_cast<std::size_t>(hardware[0] | (hardware[1] << 8));
    }
    return 0;
}

int RegisteredClientCount() {
    int count = 0;
    for (int c = 1; c <= 255; ++c) {
        unsigned char buffer[512];
        if (LIN_GetClientParam(static_cast<TClientHandle>(c), ClientParamConnectedHardware, buffer,
                               sizeof buffer) == LinErrOk)
            ++count;
    }
    return count;
}

std::vector<TClientHandle> ClientHandles(const TLINNetDisplay& net) {
    std::vector<TClientHandle> handles;
    for (const TClientDisplay* client : net.Clients())
        handles.push_back(static_cast<const TLINClientDisplay*>(client)->Handle());
    return handles;
}

std::vector<THwHandle> HardwareHandles(const TMainForm& form) {
    std::vector<THwHandle> handles;
    for (const TLINHardwareDisplay* box : form.Hardwares())
        handles.push_back(box->Handle());
    return handles;
}

class MonitorEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        WriteMachineRegistry(DriverKeyFile);
        ASSERT_TRUE(m_lin.startManager()) << m_lin.managerLog();
    }

    void TearDown() override {
        m_form.reset();
        KestClearResourceStrings();
        qunsetenv("KEST_MACHINE_REGISTRY");
    }

    void WriteMachineRegistry(const char* text) {
        const QString path = m_dir.filePath(QStringLiteral("machine.reg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        qputenv("KEST_MACHINE_REGISTRY", path.toLocal8Bit());
    }

    // Creates and shows the window; showing it runs the first poll. The timer is stopped so
    // that only the test polls.
    TMainForm& ShowForm() {
        m_form = std::make_unique<TMainForm>();
        m_form->resize(900, 600);
        m_form->show();
        m_form->PollTimer()->stop();
        return *m_form;
    }

    // One poll; true when it rebuilt the diagram.
    bool Poll(bool force = false) {
        QSignalSpy spy(m_form.get(), &TMainForm::DisplayUpdated);
        m_form->PollNow(force);
        EXPECT_EQ(spy.count(), 1);
        return spy.count() == 1 && spy.at(0).at(0).toBool();
    }

    // Returns once the client is registered and connected to all its channels: a client that
    // registered but has not connected yet would make the next poll's outcome a race.
    pid_t StartClient(const std::string& name, const std::vector<int>& channels) {
        std::vector<std::string> args{"--name", name};
        for (int hw : channels) {
            args.push_back("--connect");
            args.push_back(std::to_string(hw));
        }
        const pid_t pid = m_lin.startClient(args);
        EXPECT_TRUE(ManagerFixture::waitUntil([&] { return ConnectedChannelsOf(name) == channels.size(); }))
            << name;
        return pid;
    }

    void WaitForRegistered(int count) {
        ASSERT_TRUE(ManagerFixture::waitUntil([count] { return RegisteredClientCount() == count; }))
            << "registered: " << RegisteredClientCount();
    }

    QTemporaryDir m_dir;
    ManagerFixture m_lin;
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(MonitorEndToEnd, EmptyConfigurationBuildsNothingAndStaysUnchanged) {
    TMainForm& form = ShowForm();
    EXPECT_TRUE(form.Nets().empty());
    EXPECT_EQ(form.StatusText(), QStringLiteral("0 Clients on 0 Hardware channels."));
    EXPECT_FALSE(Poll());
    EXPECT_FALSE(Poll());
}

TEST_F(MonitorEndToEnd, RowsFollowTheApiChannelOrderWithTheirClients) {
    StartClient("OnThree", {3});
    StartClient("OnOneA", {1});
    StartClient("OnOneB", {1});
    WaitForRegistered(3);
    TMainForm& form = ShowForm();

    std::vector<THwHandle> withClients;
    for (THwHandle hw : AvailableHardware())
        if (!ChannelClients(hw).empty())
            withClients.push_back(hw);
    ASSERT_EQ(withClients.size(), 2u);
    EXPECT_EQ(HardwareHandles(form), withClients);
    ASSERT_EQ(form.Nets().size(), 2u);
    for (std::size_t row = 0; row < withClients.size(); ++row) {
        const TLINNetDisplay& net = *form.Nets()[row];
        EXPECT_FALSE(net.UnconnectedClients());
        EXPECT_EQ(net.Hardware(), static_cast<THardwareDisplay*>(form.Hardwares()[row]));
        EXPECT_EQ(ClientHandles(net), ChannelClients(withClients[row]));
    }
    EXPECT_EQ(form.StatusText(), QStringLiteral("3 Clients on 2 Hardware channels."));

    // Placement at 96 dpi: rows 151 apart from the margin, clients from x = 230 every 205.
    if (form.PixelsPerInch() == 96) {
        const TLINNetDisplay& first = *form.Nets()[0];
        EXPECT_EQ(first.Hardware()->geometry(), QRect(10, 10, 190, 130));
        EXPECT_EQ(first.Clients()[0]->geometry(), QRect(230, 10, 190, 66));
        EXPECT_EQ(first.Clients()[1]->geometry(), QRect(435, 10, 190, 66));
        EXPECT_EQ(form.Nets()[1]->Hardware()->geometry().top(), 161);
    }
    EXPECT_FALSE(Poll());
}

TEST_F(MonitorEndToEnd, UnconnectedClientsStandInTheTopRow) {
    StartClient("Lonely", {});
    StartClient("OnTwo", {2});
    WaitForRegistered(2);
    TMainForm& form = ShowForm();

    ASSERT_EQ(form.Nets().size(), 2u);
    const TLINNetDisplay& top = *form.Nets()[0];
    EXPECT_TRUE(top.UnconnectedClients());
    EXPECT_EQ(top.Hardware(), nullptr);
    ASSERT_EQ(top.Clients().size(), 1u);
    EXPECT_EQ(HardwareHandles(form), std::vector<THwHandle>{2});
    EXPECT_EQ(form.StatusText(), QStringLiteral("2 Clients on 1 Hardware channel."));
    const TLayoutMetrics& m = LayoutMetrics;
    EXPECT_EQ(top.Clients()[0]->geometry().topLeft(), QPoint(m.Margin, m.Margin));
    const int rowAdvance =
        m.BaseLineOffset + m.LineWidth + m.NetBoxOffset + m.NetBoxHeight + m.RowGap;
    EXPECT_EQ(form.Nets()[1]->Hardware()->geometry().top(), m.Margin + rowAdvance);
    EXPECT_FALSE(Poll());
}

TEST_F(MonitorEndToEnd, ClientOnTwoChannelsIsShownAndCountedTwice) {
    StartClient("Both", {1, 2});
    WaitForRegistered(1);
    ASSERT_TRUE(ManagerFixture::waitUntil([] { return ChannelClients(2).size() == 1; }));
    TMainForm& form = ShowForm();

    ASSERT_EQ(form.Nets().size(), 2u);
    EXPECT_EQ(ClientHandles(*form.Nets()[0]), ClientHandles(*form.Nets()[1]));
    EXPECT_EQ(form.StatusText(), QStringLiteral("2 Clients on 2 Hardware channels."));
}

TEST_F(MonitorEndToEnd, StatusLineSingularPluralAndGerman) {
    StartClient("Single", {1});
    WaitForRegistered(1);
    TMainForm& form = ShowForm();
    EXPECT_EQ(form.StatusText(), QStringLiteral("1 Client on 1 Hardware channel."));

    // The German texts: the format and the channel words are translated, the client words not.
    KestSetResourceString(&Main_StatusBarFmt, QStringLiteral("%d %s auf %d %s."));
    KestSetResourceString(&Main_HardwareChannel, QStringLiteral("Hardware-Kanal"));
    KestSetResourceString(&Main_HardwareChannels, QStringLiteral("Hardware-Kanäle"));
    form.TranslationChanged();
    Poll();
    EXPECT_EQ(form.StatusText(), QStringLiteral("1 Client auf 1 Hardware-Kanal."));

    StartClient("Second", {2});
    WaitForRegistered(2);
    // Registered is not yet connected: the row appears once the API lists the client there.
    ASSERT_TRUE(ManagerFixture::waitUntil([] { return ChannelClients(2).size() == 1; }));
    EXPECT_TRUE(Poll());
    EXPECT_EQ(form.StatusText(), QStringLiteral("2 Clients auf 2 Hardware-Kanäle."));
}

TEST_F(MonitorEndToEnd, DisconnectingClientMovesToTheTopRowAtTheNextPoll) {
    TOwnClient mover("Mover");
    mover.Connect(1);
    TMainForm& form = ShowForm();
    ASSERT_EQ(form.Nets().size(), 1u);
    EXPECT_EQ(HardwareHandles(form), std::vector<THwHandle>{1});

    mover.Disconnect(1);
    EXPECT_TRUE(Poll());
    ASSERT_EQ(form.Nets().size(), 1u);
    EXPECT_TRUE(form.Nets()[0]->UnconnectedClients());
    EXPECT_EQ(ClientHandles(*form.Nets()[0]), std::vector<TClientHandle>{mover.Handle()});
    EXPECT_TRUE(form.Hardwares().empty());
    EXPECT_EQ(form.StatusText(), QStringLiteral("1 Client on 0 Hardware channels."));
}

// Who is connected to what shows without waiting for the regular poll; the diagram is not
// rebuilt again while nothing changes.
TEST_F(MonitorEndToEnd, ATopologyChangeShowsBeforeTheNextRegularPoll) {
    TMainForm& form = ShowForm();
    EXPECT_TRUE(form.TopologyWatch().WaitsForEvents());
    form.PollTimer()->start(3600 * 1000);
    QSignalSpy polls(&form, &TMainForm::DisplayUpdated);
    TOwnClient joiner("Joiner");
    joiner.Connect(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Hardwares().empty(); },
                                20000));
    const auto rebuilds = [&] {
        return std::count_if(polls.begin(), polls.end(),
                             [](const QList<QVariant>& poll) { return poll.at(0).toBool(); });
    };
    const auto rebuildsAfterJoining = rebuilds();
    QTest::qWait(3 * TTopologyWatch::CheckInterval);
    EXPECT_EQ(rebuilds(), rebuildsAfterJoining);

    joiner.Disconnect(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Hardwares().empty(); }, 20000));
}

TEST_F(MonitorEndToEnd, UnpluggedDeviceRowVanishes) {
    StartClient("OnFirstDevice", {1});
    StartClient("OnSecondDevice", {3});
    WaitForRegistered(2);
    TMainForm& form = ShowForm();
    ASSERT_EQ(HardwareHandles(form), (std::vector<THwHandle>{1, 3}));

    ASSERT_EQ(m_lin.unplugDevice(2), LinErrOk);
    // The client on the unplugged device ends once its only channel is gone; polled before it
    // has, the second poll would see it leave.
    WaitForRegistered(1);
    EXPECT_TRUE(Poll());
    EXPECT_EQ(HardwareHandles(form), std::vector<THwHandle>{1});
    EXPECT_FALSE(Poll());
}

TEST_F(MonitorEndToEnd, SwappedClientOrderCausesNoRebuild) {
    TOwnClient first("First");
    TOwnClient second("Second");
    first.Connect(1);
    second.Connect(1);
    TMainForm& form = ShowForm();
    const std::vector<TClientHandle> shown{first.Handle(), second.Handle()};
    ASSERT_EQ(ClientHandles(*form.Nets().at(0)), shown);

    // Leaving and joining again between two polls puts the first client last in the API's list.
    first.Disconnect(1);
    first.Connect(1);
    ASSERT_EQ(ChannelClients(1), (std::vector<TClientHandle>{second.Handle(), first.Handle()}));
    EXPECT_FALSE(Poll());
    EXPECT_EQ(ClientHandles(*form.Nets().at(0)), shown);
}

TEST_F(MonitorEndToEnd, StoppedServiceShowsItsMessageAndTheDiagramReturns) {
    StartClient("Steady", {1});
    WaitForRegistered(1);
    TMainForm& form = ShowForm();
    ASSERT_FALSE(form.ScrollBoxWidget()->isHidden());

    ASSERT_TRUE(m_lin.stopManager());
    Poll();
    EXPECT_TRUE(form.ScrollBoxWidget()->isHidden());
    EXPECT_EQ(form.PanelCaption(), QStringLiteral("VORN Device Manager service not started!"));
    // The status line says it too: the counts of the hidden boxes would tell of a state that is
    // gone. The boxes stay until the service answers again.
    EXPECT_EQ(form.StatusText(), QStringLiteral("VORN Device Manager service not started!"));
    EXPECT_EQ(form.Nets().size(), 1u);

    // The fixture waits for the manager from this thread, which the window keeps from waiting.
    LIN_SetThreadNeverWaits(0);
    ASSERT_TRUE(m_lin.startManager()) << m_lin.managerLog();
    LIN_SetThreadNeverWaits(1);
    StartClient("Again", {2});
    WaitForRegistered(1);
    EXPECT_TRUE(Poll());
    EXPECT_FALSE(form.ScrollBoxWidget()->isHidden());
    EXPECT_EQ(HardwareHandles(form), std::vector<THwHandle>{2});
    EXPECT_EQ(form.StatusText(), QStringLiteral("1 Client on 1 Hardware channel."));
}

// A manager silent for a moment changes nothing; silent longer, the status line says since
// when, the diagram keeps its last values, and all returns to normal once it answers.
TEST_F(MonitorEndToEnd, StalledServiceKeepsTheDiagramAndTellsSinceWhen) {
    StartClient("Steady", {1});
    WaitForRegistered(1);
    TMainForm& form = ShowForm();
    const QString normal = QStringLiteral("1 Client on 1 Hardware channel.");
    const auto silence = [] {
        uint32_t ms = 0;
        LIN_GetServiceSilence(&ms);
        return ms;
    };

    m_lin.pauseManager();
    Poll();
    EXPECT_EQ(form.StatusText(), normal) << "a short silence shows nothing";
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return silence() >= 2000; }));
    Poll();
    EXPECT_TRUE(form.StatusText().startsWith(normal + QStringLiteral(" The device manager has not answered since ")))
        << form.StatusText().toStdString();
    EXPECT_FALSE(form.ScrollBoxWidget()->isHidden());
    EXPECT_EQ(form.Nets().size(), 1u);

    m_lin.resumeManager();
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return silence() < 2000; }));
    Poll();
    EXPECT_EQ(form.StatusText(), normal);
}

TEST_F(MonitorEndToEnd, MissingDriverKeyShowsItsMessageAndNeverPolls) {
    WriteMachineRegistry(OtherKeyFile);
    StartClient("Ignored", {1});
    WaitForRegistered(1);
    TMainForm& form = ShowForm();

    EXPECT_FALSE(form.DeviceFound());
    EXPECT_TRUE(form.ScrollBoxWidget()->isHidden());
    EXPECT_EQ(form.PanelCaption(), QStringLiteral("VORN device driver not installed!"));
    // The bar below the diagram keeps its place at the bottom of the panel.
    QApplication::processEvents();
    EXPECT_GE(form.BottomBar()->geometry().bottom(), form.ClientPanelWidget()->height() - 8);
    QSignalSpy spy(&form, &TMainForm::DisplayUpdated);
    form.PollNow(true);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(form.Nets().empty());
    EXPECT_TRUE(form.StatusText().isEmpty());
}

TEST_F(MonitorEndToEnd, ScrollPositionSurvivesARebuild) {
    std::vector<std::unique_ptr<TOwnClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<TOwnClient>(("Wide" + std::to_string(i)).c_str()));
        clients.back()->Connect(1);
    }
    for (THwHandle hw : {2, 3, 4}) {
        clients.push_back(std::make_unique<TOwnClient>(("Row" + std::to_string(hw)).c_str()));
        clients.back()->Connect(hw);
    }
    TMainForm& form = ShowForm();
    form.resize(500, 350);
    QApplication::processEvents();
    TMyScrollBox& box = *form.ScrollBoxWidget();
    box.UpdateScrollRanges();
    box.SetHorzPosition(300);
    box.SetVertPosition(120);
    ASSERT_EQ(box.HorzPosition(), 300);
    ASSERT_EQ(box.VertPosition(), 120);

    TOwnClient extra("Extra");
    extra.Connect(1);
    EXPECT_TRUE(Poll());
    EXPECT_EQ(box.HorzPosition(), 300);
    EXPECT_EQ(box.VertPosition(), 120);
    // The content still starts where the scroll bars say.
    EXPECT_EQ(box.Content()->pos(), QPoint(-300, -120));

    // When the content shrinks below the old position, the position is clamped to it.
    clients.clear();
    EXPECT_TRUE(Poll());
    EXPECT_LE(box.VertPosition(), box.verticalScrollBar()->maximum());
    EXPECT_LE(box.HorzPosition(), box.horizontalScrollBar()->maximum());
}

TEST_F(MonitorEndToEnd, DiagramAreaKeepsItsBandAtTheBottomWhileScrolled) {
    std::vector<std::unique_ptr<TOwnClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<TOwnClient>(("Wide" + std::to_string(i)).c_str()));
        clients.back()->Connect(1);
    }
    TMainForm& form = ShowForm();
    form.resize(500, 360);
    QApplication::processEvents();
    TMyScrollBox& box = *form.ScrollBoxWidget();
    box.UpdateScrollRanges();
    box.SetHorzPosition(box.horizontalScrollBar()->maximum());
    ASSERT_GT(box.HorzPosition(), 0);

    // The Modern colours: background #9CAAC1 shading into #BCC7D8 over the bottom 35 pixels.
    const TColor background = form.GetColor(etBackground);
    const TColor gradient = form.GetColor(etBackgroundGradient);
    EXPECT_EQ(background, HexColor(0x9CAAC1));
    EXPECT_EQ(gradient, HexColor(0xBCC7D8));

    const QImage shown = box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(shown.size(), QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), ToQColor(background));
        DrawGradient(painter, QRect(0, expected.height() - 35, expected.width(), 35), background,
                     gradient, goHorizontal, gtLinear);
    }
    // Below the one row of boxes and its base line the area shows only its own painting.
    const int firstFreeRow = form.Nets().at(0)->Hardware()->geometry().bottom() + 2;
    ASSERT_LT(firstFreeRow, shown.height() - 35) << "the window is too small for this check";
    for (int y = firstFreeRow; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;

    // The 3-pixel bar below the diagram.
    const QImage bar = form.BottomBar()->grab().toImage();
    ASSERT_EQ(bar.height(), 3);
    EXPECT_EQ(QColor(bar.pixel(bar.width() / 2, 1)), QColor(0xFF, 0xF0, 0xD0));
}

TEST_F(MonitorEndToEnd, ViewCommandsSwitchWhatEveryBoxShows) {
    StartClient("Viewed", {1});
    WaitForRegistered(1);
    TMainForm& form = ShowForm();
    const TBaseDisplay* client = form.Nets().at(0)->Clients().at(0);
    const TBaseDisplay* hardware = form.Nets().at(0)->Hardware();

    struct TViewCase {
        TDisplaymode Mode;
        const char* ClientRow1;
        const char* HardwareRow1;
    };
    const TViewCase cases[] = {
        {dmQueues, "RcvQueue", ""},
        {dmMsgRate, "RcvMsg/s", ""},
        {dmFilter, "", "Filter (63..32)"},
        {dmOptions, "Status Frames", ""},
        {dmHandles, "Client Handle", "Hardw. Handle"},
        {dmStatus, "", "ID"},
    };
    for (const TViewCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        QAction* command = form.ViewAction(c.Mode);
        ASSERT_NE(command, nullptr);
        command->trigger();
        EXPECT_EQ(form.DisplayMode(), c.Mode);
        for (TDisplaymode other : {dmStatus, dmQueues, dmMsgRate, dmFilter, dmOptions, dmHandles})
            EXPECT_EQ(form.ViewAction(other)->isChecked(), other == c.Mode);
        // The command refreshed the boxes at once, without waiting for the timer.
        EXPECT_EQ(client->Param(1), QString::fromUtf8(c.ClientRow1));
        EXPECT_EQ(hardware->Param(1), QString::fromUtf8(c.HardwareRow1));
    }
}

TEST_F(MonitorEndToEnd, ExitClosesTheWindowAndFreesTheDiagram) {
    StartClient("Leaving", {1});
    WaitForRegistered(1);
    TMainForm& form = ShowForm();
    ASSERT_FALSE(form.Nets().empty());
    form.FileExitAction()->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Nets().empty());
    EXPECT_TRUE(form.Hardwares().empty());
    EXPECT_FALSE(form.PollTimer()->isActive());
}

// The program itself, started as a user would.
struct TProgramRun {
    int ExitCode = -1;
    QByteArray Output;
};

TProgramRun RunMonitor(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VORN_STATUS_DISPLAY_PROGRAM), arguments);
    TProgramRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Output = process.readAll();
    return run;
}

TEST_F(MonitorEndToEnd, ProgramSavesAScreenshotOfTheFirstDiagramAndExits) {
    StartClient("Pictured", {1});
    WaitForRegistered(1);
    const QString file = m_dir.filePath(QStringLiteral("window.png"));
    const TProgramRun run =
        RunMonitor({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                    QStringLiteral("-l:de"), QStringLiteral("--screenshot"), file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 691);
    // The diagram area's background is in the picture: the diagram was shown, not the message.
    bool backgroundSeen = false;
    for (int y = 0; y < picture.height() && !backgroundSeen; ++y)
        backgroundSeen = QColor(picture.pixel(picture.width() / 2, y)) == QColor(0x9C, 0xAA, 0xC1);
    EXPECT_TRUE(backgroundSeen);
}

} // namespace
