// A manager that stalls (stopped, swapped out) is waited for and costs no
// client anything; a manager that dies is reported at once, and a call that
// timed out leaves the connection usable.
#include "ManagerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vorn::test::findClientNamed;
using vorn::test::ManagerFixture;

class StallTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lin.startManager()) << lin.managerLog(); }
    void TearDown() override {
        LIN_SetCallTimeout(0);
        lin.resumeManager();
    }
    bool clientRunning(pid_t pid) { return lin.waitForClientExit(pid, 0ms) == -1; }

    ManagerFixture lin;
};

class StallLengthTest : public StallTest,
                        public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(StallLengthTest, ClientsAndTheirCallsWaitThroughTheStall) {
    const pid_t master =
        lin.startClient({"--name", "master", "--connect", "1", "--master", "--send-rate", "100"});
    const pid_t slave = lin.startClient({"--name", "slave", "--connect", "2", "--slave"});
    ASSERT_TRUE(ManagerFixture::waitUntil([] {
        return findClientNamed("master") && findClientNamed("slave");
    })) << lin.managerLog();
    TLinVersion version{};

    lin.pauseManager();
    auto command = std::async(std::launch::async, [] { return LIN_IdentifyHardware(1); });
    std::this_thread::sleep_for(GetParam());
    // The last values stay readable, and tell how long the manager has been silent.
    EXPECT_EQ(LIN_GetVersion(&version), LinErrOk);
    uint32_t silence = 0;
    ASSERT_EQ(LIN_GetServiceSilence(&silence), LinErrOk);
    EXPECT_GE(std::chrono::milliseconds(silence), GetParam() / 2);
    lin.resumeManager();

    EXPECT_EQ(command.get(), LinErrOk) << "a command waits for a stopped manager";
    EXPECT_TRUE(ManagerFixture::waitUntil([] {
        uint32_t silence = 1;
        return LIN_GetServiceSilence(&silence) == LinErrOk && silence < 1000;
    }));
    EXPECT_TRUE(clientRunning(master)) << lin.clientLog(master);
    EXPECT_TRUE(clientRunning(slave)) << lin.clientLog(slave);
    EXPECT_TRUE(findClientNamed("master") && findClientNamed("slave"));
    EXPECT_EQ(lin.managerLog().find("closing connection"), std::string::npos) << lin.managerLog();
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallLengthTest, ::testing::Values(300ms, 1000ms, 3000ms),
                         [](const auto& info) {
                             return std::to_string(info.param.count()) + "ms";
                         });

TEST_F(StallTest, ATimedOutCallLeavesTheConnectionAndItsLateAnswerGoesToNoOtherCall) {
    TClientHandle first = 0;
    ASSERT_EQ(LIN_RegisterClient("first", 0, &first), LinErrOk);
    ASSERT_EQ(LIN_SetCallTimeout(200), LinErrOk);
    lin.pauseManager();
    TClientHandle late = 0;
    EXPECT_EQ(LIN_RegisterClient("late", 0, &late), LinErrServiceTimeout);
    EXPECT_EQ(late, 0);
    lin.resumeManager();
    ASSERT_EQ(LIN_SetCallTimeout(0), LinErrOk);

    // The late answer (0, with a handle) must not be taken for this call's own.
    EXPECT_EQ(LIN_ResetClient(250), LinErrBadHandle);
    // The request was carried out late, on the same connection, which stayed.
    EXPECT_TRUE(ManagerFixture::waitUntil([] { return findClientNamed("late").has_value(); }));
    EXPECT_EQ(findClientNamed("first"), first);
    EXPECT_EQ(LIN_ResetClient(first), LinErrOk);
}

// A call for descriptors that timed out costs nothing later: its late answer is taken before
// the next request for descriptors (the manager attaches them to one answer at a time), and a
// receive queue whose opening timed out is opened at the next call.
TEST_F(StallTest, DescriptorsAskedForDuringAStallComeAfterIt) {
    struct Case {
        const char* what;
        std::function<TLinError(TClientHandle)> timesOut;
    };
    const Case cases[] = {
        {"change event",
         [](TClientHandle) {
             int32_t event = -1;
             return LIN_GetChangeEvent(&event);
         }},
        {"receive queue",
         [](TClientHandle reader) {
             int32_t wakeUp = -1;
             return LIN_GetReceiveEvent(reader, &wakeUp);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TClientHandle reader = 0;
        ASSERT_EQ(LIN_RegisterClient("reader", 0, &reader), LinErrOk);
        ASSERT_EQ(LIN_SetCallTimeout(200), LinErrOk);
        lin.pauseManager();
        EXPECT_EQ(c.timesOut(reader), LinErrServiceTimeout);
        lin.resumeManager();
        ASSERT_EQ(LIN_SetCallTimeout(0), LinErrOk);

        int32_t wakeUp = -1;
        EXPECT_EQ(LIN_GetReceiveEvent(reader, &wakeUp), LinErrOk);
        int32_t event = -1;
        EXPECT_EQ(LIN_GetChangeEvent(&event), LinErrOk);
        EXPECT_EQ(LIN_UnregisterClient(reader), LinErrOk);
    }
}

TEST_F(StallTest, AManagerThatDiesWhileACallWaitsIsReportedAtOnce) {
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient("waiting", 0, &client), LinErrOk);
    ASSERT_EQ(LIN_SetCallTimeout(600'000), LinErrOk); // a timeout cannot pass for the death
    lin.pauseManager();
    auto command = std::async(std::launch::async, [] { return LIN_IdentifyHardware(1); });
    std::this_thread::sleep_for(100ms); // the call is waiting for its answer
    lin.killManager();
    ASSERT_EQ(command.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(command.get(), LinErrServiceUnavailable);
    TLinVersion version{};
    EXPECT_EQ(LIN_GetVersion(&version), LinErrServiceUnavailable);
}

TEST(CallTimeoutTest, ComesFromTheCallThenTheEnvironmentThenTheDefault) {
    struct Case {
        const char* environment; // nullptr: unset
        uint32_t set;
        TLinError result;
        uint32_t expected;
    };
    const Case cases[] = {
        {nullptr, 0, LinErrOk, 30'000},
        {"1500", 0, LinErrOk, 1500},
        {"1500", 250, LinErrOk, 250},
        {"0", 0, LinErrOk, 30'000},
        {"soon", 0, LinErrOk, 30'000},
        {"3600001", 0, LinErrOk, 30'000},
        {nullptr, 3'600'000, LinErrOk, 3'600'000},
        {nullptr, 3'600'001, LinErrIllegalParameter, 30'000},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.environment ? c.environment : "unset") + " / " +
                                  std::to_string(c.set);
        if (c.environment) {
            ::setenv("VORN_CALL_TIMEOUT_MS", c.environment, 1);
        } else {
            ::unsetenv("VORN_CALL_TIMEOUT_MS");
        }
        ASSERT_EQ(LIN_SetCallTimeout(0), LinErrOk) << label;
        EXPECT_EQ(LIN_SetCallTimeout(c.set), c.result) << label;
        uint32_t timeout = 0;
        ASSERT_EQ(LIN_GetCallTimeout(&timeout), LinErrOk);
        EXPECT_EQ(timeout, c.expected) << label;
    }
    ::unsetenv("VORN_CALL_TIMEOUT_MS");
    LIN_SetCallTimeout(0);
    EXPECT_EQ(LIN_GetCallTimeout(nullptr), LinErrNullPointer);
    EXPECT_EQ(LIN_GetServiceSilence(nullptr), LinErrNullPointer);
}

} // namespace
