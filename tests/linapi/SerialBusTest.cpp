// A UART channel end to end: vorn-manager drives a pseudo-terminal whose far
// side is vorn-lin-node. The node checks what the manager sends; its faults
// must each show up as their bus error, and its port going away and coming
// back must unplug and replug the channel.
#include "LinNodeProcess.h"
#include "ManagerFixture.h"
#include "OwnClient.h"
#include "SerialBusSupport.h"
#include "WireScenarios.h"

#include <gtest/gtest.h>

#include <optional>

namespace vorn::test {
namespace {

constexpr THwHandle kHw = 1;

class SerialBusTest : public ::testing::Test {
protected:
    // The node starts first, because its link path goes into the manager's config. The clients
    // come after the manager, and status frames are turned on so that bus errors reach the
    // watcher.
    void SetUp() override {
        ASSERT_TRUE(node.start()) << node.output();
        lin.setConfig(serialDeviceConfig(node.link()));
        ASSERT_TRUE(lin.startManager()) << lin.managerLog();
        master.emplace("master");
        watcher.emplace("watcher");
        master->Connect(kHw);
        watcher->Connect(kHw);
        ASSERT_EQ(LIN_InitializeHardware(master->Handle(), kHw, LinModeMaster, 19200), LinErrOk);
        ASSERT_EQ(LIN_SetClientParam(watcher->Handle(), ClientParamStatusFrames, 1), LinErrOk);
    }
    // The clients unregister through their destructors while the manager still runs, and only then
    // is it stopped.
    void TearDown() override {
        master.reset();
        watcher.reset();
        EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
    }

    // The next bus error the watcher reads, 0 when none came in time.
    uint16_t nextError(uint8_t* busState = nullptr) {
        uint16_t error = 0;
        // The result of waitUntil is ignored, so on timeout error stays 0. Frames that are not
        // errors are read and dropped.
        ManagerFixture::waitUntil([&] {
            TLinRcvMsg msg{};
            while (LIN_Read(watcher->Handle(), &msg) == LinErrOk) {
                if (msg.Type == LinMsgError) {
                    error = msg.ErrorCode;
                    if (busState) {
                        *busState = msg.BusState;
                    }
                    return true;
                }
            }
            return false;
        });
        return error;
    }
    uint8_t busState() {
        TLinStatusRecord status{};
        // 0xFF stands for "no status". UnpluggedPortUnplugsTheChannelUntilItComesBack waits for it
        // once the channel is gone.
        return LIN_GetStatus(kHw, &status) == LinErrOk ? status.BusState : 0xFF;
    }

    ManagerFixture lin;
    // The node answers frame 0x21 with A5 5A. A late answer comes after 2500 ms, past the 1000 ms
    // latency in the config, which is why "fault late" is expected as no response.
    LinNodeProcess node{lin.directory() + "/ttyLIN", {"--respond", "0x21=A55A", "--late-ms", "2500"}};
    std::optional<TOwnClient> master;
    std::optional<TOwnClient> watcher;
};

TEST_F(SerialBusTest, WhatTheManagerSendsIsAWellFormedFrame) {
    TLinMsg msg{};
    msg.FrameId = 0x3D; // classic checksum
    msg.Length = 8;
    msg.Data[0] = 0x10;
    msg.Data[2] = 0xFF;
    ASSERT_EQ(LIN_Write(master->Handle(), kHw, &msg), LinErrOk);
    msg.FrameId = 0x10; // enhanced
    ASSERT_EQ(LIN_Write(master->Handle(), kHw, &msg), LinErrOk);
    // The node prints each frame it checked, and unset data bytes arrive as zero.
    EXPECT_TRUE(node.waitForOutput("frame 0x3D [8] 10 00 FF 00 00 00 00 00 ok")) << node.output();
    EXPECT_TRUE(node.waitForOutput("frame 0x10 [8] 10 00 FF 00 00 00 00 00 ok")) << node.output();

    ASSERT_EQ(LIN_RequestFrame(master->Handle(), kHw, 0x21, 2), LinErrOk);
    EXPECT_TRUE(node.waitForOutput("header 0x21 answered")) << node.output();
    TLinRcvMsg answer{};
    EXPECT_TRUE(ManagerFixture::waitUntil(
        [&] { return LIN_Read(master->Handle(), &answer) == LinErrOk; }));
    EXPECT_EQ(answer.FrameId, 0x21);
    EXPECT_EQ(answer.Length, 2);
    // 0xA5 is the first byte of the node's configured 0x21 response.
    EXPECT_EQ(answer.Data[0], 0xA5);
    // A "bad" anywhere in the node's output means it rejected something the manager sent.
    EXPECT_EQ(node.output().find("bad"), std::string::npos) << node.output();

    char port[256] = {};
    ASSERT_EQ(LIN_GetHardwareParam(kHw, HwParamPort, port, sizeof port), LinErrOk);
    EXPECT_EQ(std::string(port), node.link());
    int32_t backend = -1;
    ASSERT_EQ(LIN_GetHardwareParam(kHw, HwParamBackend, &backend, sizeof backend), LinErrOk);
    EXPECT_EQ(backend, LinBackendSerial);
}

TEST_F(SerialBusTest, EveryFaultOfTheNodeShowsAsItsBusError) {
    const TLinMsg published{0x10, 2, {}, {1, 2}};
    uint32_t expectedCounts[LIN_BUS_ERROR_KINDS] = {};
    for (const NodeFault& fault : kNodeFaults) {
        SCOPED_TRACE(fault.command);
        ASSERT_TRUE(meetFault(node, master->Handle(), kHw, fault)) << node.output();
        EXPECT_EQ(nextError(), fault.expected) << lin.managerLog();
        // Counter i holds error code i + 1. For example, the checksum error is tallied at index
        // LinBusErrChecksum - 1.
        ++expectedCounts[fault.expected - 1];
        // The short is not lifted inside the loop, so the bus is still shorted when the loop ends.
        if (fault.expected != LinBusErrShorted) {
            node.command("fault none");
            ASSERT_TRUE(node.waitForOutput("fault none"));
        }
    }
    EXPECT_EQ(busState(), LinBusShortGround);
    EXPECT_EQ(LIN_Write(master->Handle(), kHw, &published), LinErrBusShorted);
    node.command("fault none");
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return busState() == LinBusActive; }))
        << "the short ends when the bus echoes again";

    uint32_t counts[LIN_BUS_ERROR_KINDS] = {};
    ASSERT_EQ(LIN_GetHardwareParam(kHw, HwParamErrorCounters, counts, sizeof counts), LinErrOk);
    for (int i = 0; i < LIN_BUS_ERROR_KINDS; ++i) {
        EXPECT_EQ(counts[i], expectedCounts[i]) << "error " << i + 1;
    }
}

TEST_F(SerialBusTest, SlaveAnswersHeadersFromTheWireAndSleepsOnCommand) {
    TOwnClient slave("slave");
    slave.Connect(kHw);
    // The master's reset frees the channel so that it can be initialised again in slave mode.
    ASSERT_EQ(LIN_ResetHardware(master->Handle(), kHw), LinErrOk);
    ASSERT_EQ(LIN_InitializeHardware(slave.Handle(), kHw, LinModeSlave, 19200), LinErrOk);
    const TLinMsg response{0x30, 4, {}, {9, 8, 7, 6}};
    ASSERT_EQ(LIN_SetResponse(slave.Handle(), kHw, &response), LinErrOk);
    // The node sends only the header, and the slave's stored response must complete the frame on
    // the wire.
    node.command("header 0x30");
    EXPECT_TRUE(node.waitForOutput("frame 0x30 [4] 09 08 07 06 ok")) << node.output();
    node.command("publish 0x11 CAFE");
    TLinRcvMsg msg{};
    EXPECT_TRUE(ManagerFixture::waitUntil([&] {
        return LIN_Read(watcher->Handle(), &msg) == LinErrOk && msg.Type == LinMsgStandard &&
               msg.FrameId == 0x11;
    }));
    // Data[1] is 0xFE, the second byte of CAFE as published by the node.
    EXPECT_EQ(msg.Data[1], 0xFE);
    node.command("sleep");
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return busState() == LinBusSleep; }));
    node.command("wake");
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return busState() == LinBusActive; }));
}

TEST_F(SerialBusTest, UnpluggedPortUnplugsTheChannelUntilItComesBack) {
    node.command("hangup");
    ASSERT_TRUE(node.waitForOutput("hung up"));
    // busState gives 0xFF once the status call fails for the vanished channel.
    EXPECT_TRUE(ManagerFixture::waitUntil([&] { return busState() == 0xFF; }))
        << "the channel is gone";
    int32_t count = -1;
    THwHandle handles[8] = {};
    ASSERT_EQ(LIN_GetAvailableHardware(handles, sizeof handles, &count), LinErrOk);
    EXPECT_EQ(count, 0);
    THwHandle connected[4] = {};
    ASSERT_EQ(LIN_GetClientParam(master->Handle(), ClientParamConnectedHardware, connected,
                                 sizeof connected),
              LinErrOk);
    // A zero first entry means the client is connected to no hardware.
    EXPECT_EQ(connected[0], 0) << "its clients were told: they lost the channel";

    node.command("replug");
    EXPECT_TRUE(ManagerFixture::waitUntil([&] {
        return LIN_GetAvailableHardware(handles, sizeof handles, &count) == LinErrOk && count == 1;
    })) << lin.managerLog();
    // The channel comes back uninitialised and would need LIN_InitializeHardware again.
    EXPECT_EQ(busState(), LinBusNotInitialized);
    EXPECT_NE(lin.managerLog().find("is gone; unplugged"), std::string::npos) << lin.managerLog();
}

// Each scenario on a UART channel, and on a simulated one where no wire is needed.
struct ScenarioOn {
    const WireScenario* scenario;
    bool serial;
};

// Each scenario runs once on a UART and, when simulatedToo is set, once more on a simulated
// channel.
std::vector<ScenarioOn> scenarioRuns() {
    std::vector<ScenarioOn> runs;
    for (const WireScenario& scenario : kWireScenarios) {
        runs.push_back({&scenario, true});
        if (scenario.simulatedToo) {
            runs.push_back({&scenario, false});
        }
    }
    return runs;
}

class WireScenarioTest : public ::testing::TestWithParam<ScenarioOn> {};

TEST_P(WireScenarioTest, ChannelBehavesAsALinNode) {
    const WireScenario& scenario = *GetParam().scenario;
    ManagerFixture lin;
    std::optional<LinNodeProcess> node;
    if (GetParam().serial) {
        node.emplace(lin.directory() + "/ttyLIN", scenario.nodeArguments);
        ASSERT_TRUE(node->start()) << node->output();
        std::string config = serialDeviceConfig(node->link());
        // 17 is the length of "latency-ms = 1000", the whole line replaced by the scenario's
        // latency.
        config.replace(config.find("latency-ms = 1000"), 17,
                       "latency-ms = " + std::to_string(scenario.latencyMs));
        lin.setConfig(config);
    } else {
        // The simulated channel needs no port or backend.
        lin.setConfig("[device]\ntype = 3\ndevice-number = 1\nchannels = 1\n");
    }
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    {
        TOwnClient master("master");
        TOwnClient watcher("watcher");
        master.Connect(kHw);
        watcher.Connect(kHw);
        ASSERT_EQ(LIN_InitializeHardware(master.Handle(), kHw, LinModeMaster, 19200), LinErrOk);
        ASSERT_EQ(LIN_SetClientParam(watcher.Handle(), ClientParamStatusFrames, 1), LinErrOk);
        // node is null on a simulated channel.
        WireBench bench{lin, node ? &*node : nullptr, master, watcher};
        scenario.run(bench);
        if (node) {
            EXPECT_EQ(node->output().find("bad"), std::string::npos) << node->output();
        }
    }
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

// Each case is named after its scenario plus _Serial or _Simulated, which keeps the two runs of
// one scenario apart.
INSTANTIATE_TEST_SUITE_P(Scenarios, WireScenarioTest, ::testing::ValuesIn(scenarioRuns()),
                         [](const auto& info) {
                             return std::string(info.param.scenario->name) +
                                    (info.param.serial ? "_Serial" : "_Simulated");
                         });

} // namespace
} // namespace vorn::test
