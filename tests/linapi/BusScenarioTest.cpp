// A master and a slave client on one channel, through the LIN API and a real
// manager: published and requested frames, an unanswered header, the
// go-to-sleep command. Every backend must answer this table identically.
#include "LinNodeProcess.h"
#include "ManagerFixture.h"
#include "OwnClient.h"
#include "SerialBusSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {
namespace {

constexpr THwHandle kHw = 1;

// What a client reads, without the time stamps that differ from run to run.
std::string describe(const TLinRcvMsg& msg) {
    std::string text;
    switch (msg.Type) {
    case LinMsgStandard:
        text = "frame " + std::to_string(msg.FrameId) + " [";
        // The i < 8 bound keeps the index within the first eight bytes even if Length claims more;
        // for Length 2 holding 0xA5, 0x5A the text is "frame 33 [165 90]".
        for (int i = 0; i < msg.Length && i < 8; ++i) {
            text += (i ? " " : "") + std::to_string(msg.Data[i]);
        }
        return text + "]";
    case LinMsgBusState:
        return "bus state " + std::to_string(msg.BusState);
    case LinMsgError:
        return "error " + std::to_string(msg.ErrorCode) + " on " + std::to_string(msg.FrameId);
    default:
        return "type " + std::to_string(msg.Type);
    }
}

// Reads until `count` messages came or a generous deadline passed.
std::vector<std::string> readMessages(TClientHandle client, size_t count) {
    std::vector<std::string> seen;
    // The predicate is polled until it is true or the deadline passes; the inner loop stops at
    // `count`, so later messages stay queued for the next call. On timeout the partial list is
    // returned, and the caller's comparison shows what did arrive.
    ManagerFixture::waitUntil([&] {
        TLinRcvMsg msg{};
        while (seen.size() < count && LIN_Read(client, &msg) == LinErrOk) {
            seen.push_back(describe(msg));
        }
        return seen.size() >= count;
    });
    return seen;
}

// Length comes from the vector's size, so {0xA5, 0x5A} gives a two-byte frame.
TLinMsg frame(uint8_t id, std::vector<uint8_t> data) {
    TLinMsg msg{};
    msg.FrameId = id;
    msg.Length = static_cast<uint8_t>(data.size());
    std::memcpy(msg.Data, data.data(), data.size());
    return msg;
}

// The channel under test: hardware handle 1, of the kind the parameter names.
struct Backend {
    const char* name;
    bool serial;
};

class BusScenarioTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The serial backend first starts a node process whose link becomes the device in the
        // manager's config; the simulated backend needs only a config text.
        if (GetParam().serial) {
            node.emplace(lin.directory() + "/ttyLIN");
            ASSERT_TRUE(node->start()) << node->output();
            lin.setConfig(serialDeviceConfig(node->link()));
        } else {
            lin.setConfig("[device]\ntype = 3\ndevice-number = 1\nchannels = 1\n");
        }
        // The config has to be set before the manager starts, and both clients connect only once
        // it runs.
        ASSERT_TRUE(lin.startManager()) << lin.managerLog();
        master.emplace("master");
        slave.emplace("slave");
        master->Connect(kHw);
        slave->Connect(kHw);
        ASSERT_EQ(LIN_InitializeHardware(master->Handle(), kHw, LinModeMaster, 19200), LinErrOk);
        ASSERT_EQ(LIN_InitializeHardware(slave->Handle(), kHw, LinModeSlave, 0), LinErrOk);
        // Set before any traffic, because the slave's expected reads below include error and
        // bus-state entries as well as frames.
        ASSERT_EQ(LIN_SetClientParam(slave->Handle(), ClientParamStatusFrames, 1), LinErrOk);
    }
    void TearDown() override {
        // The clients end first, while the manager still serves them, and only then is the manager
        // stopped.
        master.reset();
        slave.reset();
        EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
    }

    ManagerFixture lin;
    std::optional<LinNodeProcess> node;
    std::optional<TOwnClient> master;
    std::optional<TOwnClient> slave;
};

TEST_P(BusScenarioTest, ClientsSeeTheSameFramesAndErrors) {
    const TLinMsg published = frame(0x10, {1, 2, 3, 4, 5, 6, 7, 8});
    const TLinMsg response = frame(0x21, {0xA5, 0x5A});
    // The response must be in place before the master sends header 0x21, or that request would go
    // unanswered.
    ASSERT_EQ(LIN_SetResponse(slave->Handle(), kHw, &response), LinErrOk);

    ASSERT_EQ(LIN_Write(master->Handle(), kHw, &published), LinErrOk);
    EXPECT_EQ(readMessages(slave->Handle(), 1), std::vector<std::string>{"frame 16 [1 2 3 4 5 6 7 8]"});

    ASSERT_EQ(LIN_RequestFrame(master->Handle(), kHw, 0x21, 2), LinErrOk);
    EXPECT_EQ(readMessages(master->Handle(), 1), std::vector<std::string>{"frame 33 [165 90]"});

    // No client has a response for 0x22, so the slave reads error 1 on frame 34.
    ASSERT_EQ(LIN_RequestFrame(master->Handle(), kHw, 0x22, 0), LinErrOk);
    EXPECT_EQ(readMessages(slave->Handle(), 1), std::vector<std::string>{"error 1 on 34"});
    uint32_t counters[LIN_BUS_ERROR_KINDS] = {};
    ASSERT_EQ(LIN_GetHardwareParam(kHw, HwParamErrorCounters, counters, sizeof counters), LinErrOk);
    // Counters are indexed by error kind minus one; the single unanswered header above must count
    // exactly once.
    EXPECT_EQ(counters[LinBusErrNoResponse - 1], 1u);

    // Frame 0x3C with first byte 0 and the rest 0xFF is the go-to-sleep command: the slave reads
    // the frame and then the sleep bus state.
    const TLinMsg sleep = frame(0x3C, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(LIN_Write(master->Handle(), kHw, &sleep), LinErrOk);
    EXPECT_EQ(readMessages(slave->Handle(), 2),
              (std::vector<std::string>{"frame 60 [0 255 255 255 255 255 255 255]",
                                        "bus state " + std::to_string(LinBusSleep)}));
    ASSERT_EQ(LIN_Write(master->Handle(), kHw, &published), LinErrOk);
    EXPECT_EQ(readMessages(slave->Handle(), 2),
              (std::vector<std::string>{"frame 16 [1 2 3 4 5 6 7 8]",
                                        "bus state " + std::to_string(LinBusActive)}))
        << "the next frame wakes the bus";
}

// The name generator uses the parameter's name, so each case is reported as Simulated or Serial.
INSTANTIATE_TEST_SUITE_P(Backends, BusScenarioTest,
                         ::testing::Values(Backend{"Simulated", false}, Backend{"Serial", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorn::test
