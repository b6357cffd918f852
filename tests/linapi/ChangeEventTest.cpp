// The change event against a real manager: readable after each change of who is connected
// to what, re-armed by reading the counter, quiet while only frames flow, readable when the
// manager goes, renewed with the next manager; refused where descriptors cannot pass.
#include "ManagerTest.h"
#include "SocketRelay.h"
#include "linapi/VornApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using vorn::test::ManagerFixture;

namespace {

constexpr THwHandle kHw = 1;

bool readable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

void readCounter() {
    uint32_t counter = 0;
    ASSERT_EQ(LIN_GetChangeCounter(&counter), LinErrOk);
}

uint32_t queueCount(TClientHandle client) {
    uint32_t count = 0;
    EXPECT_EQ(LIN_GetClientParam(client, ClientParamReceiveQueueCount, &count, sizeof count),
              LinErrOk);
    return count;
}

// A client of another process that registers, connects and ends; back when the manager
// has removed it.
void anotherProcessComesAndGoes() {
    const pid_t child = ::fork();
    if (child == 0) {
        TClientHandle client = 0;
        const bool ok = LIN_RegisterClient("passer-by", 0, &client) == LinErrOk &&
                        LIN_ConnectClient(client, kHw) == LinErrOk;
        ::_exit(ok ? client : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const auto client = static_cast<TClientHandle>(WEXITSTATUS(status));
    ASSERT_NE(client, 0);
    char name[49];
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        return LIN_GetClientParam(client, ClientParamName, name, sizeof name) == LinErrBadHandle;
    }));
}

class ChangeEventTest : public vorn::test::ManagerTest {};

// With the snapshot, and without it (the counter then comes over the socket).
class ChangeEventWakeTest : public vorn::test::WithAndWithoutSnapshot<ChangeEventTest> {};

INSTANTIATE_TEST_SUITE_P(Snapshot, ChangeEventWakeTest, ::testing::Values(true, false),
                         vorn::test::snapshotCaseName<::testing::TestParamInfo<bool>>);

TEST_P(ChangeEventWakeTest, OnEachTopologyChangeNotOnTrafficAndWhenTheManagerGoes) {
    int32_t fd = -1;
    ASSERT_EQ(LIN_GetChangeEvent(&fd), LinErrOk);
    readCounter();
    EXPECT_FALSE(readable(fd, 0)) << "armed by the read";

    TClientHandle master = 0;
    TClientHandle listener = 0;
    struct Step {
        const char* what;
        std::function<void()> act;
        bool wakes;
    };
    const Step steps[] = {
        {"register", [&] { ASSERT_EQ(LIN_RegisterClient("master", 0, &master), LinErrOk); },
         true},
        {"connect", [&] { ASSERT_EQ(LIN_ConnectClient(master, kHw), LinErrOk); }, true},
        {"become master",
         [&] { ASSERT_EQ(LIN_InitializeHardware(master, kHw, LinModeMaster, 19200), LinErrOk); },
         true},
        {"a listener joins",
         [&] {
             ASSERT_EQ(LIN_RegisterClient("listener", 0, &listener), LinErrOk);
             ASSERT_EQ(LIN_ConnectClient(listener, kHw), LinErrOk);
         },
         true},
        {"frames flow",
         [&] {
             const TLinMsg frame{7, 1, {}, {7}};
             ASSERT_EQ(LIN_Write(master, kHw, &frame), LinErrOk);
             ASSERT_TRUE(ManagerFixture::waitUntil([&] { return queueCount(listener) == 1; }));
             TLinRcvMsg message{};
             ASSERT_EQ(LIN_Read(listener, &message), LinErrOk);
         },
         false},
        {"a client of another process comes and goes", anotherProcessComesAndGoes, true},
        {"plug", [&] { ASSERT_EQ(lin.plugDevice(9, 1, 1), LinErrOk); }, true},
        {"unplug", [&] { ASSERT_EQ(lin.unplugDevice(9), LinErrOk); }, true},
        {"disconnect", [&] { ASSERT_EQ(LIN_DisconnectClient(listener, kHw), LinErrOk); }, true},
        {"unregister", [&] { ASSERT_EQ(LIN_UnregisterClient(listener), LinErrOk); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (step.wakes) {
            EXPECT_TRUE(readable(fd, 20'000));
        } else {
            // The manager wakes before it answers: a change would show by now.
            readCounter();
            EXPECT_FALSE(readable(fd, 0));
        }
        readCounter();
        EXPECT_FALSE(readable(fd, 0)) << "re-armed by the read";
        int32_t again = -1;
        EXPECT_EQ(LIN_GetChangeEvent(&again), LinErrOk);
        EXPECT_EQ(again, fd) << "the same descriptor while the manager serves";
    }

    ASSERT_TRUE(lin.stopManager());
    EXPECT_TRUE(readable(fd, 20'000)) << "a watcher learns that the manager went";
    int32_t gone = -1;
    EXPECT_EQ(LIN_GetChangeEvent(&gone), LinErrServiceUnavailable);

    ASSERT_TRUE(lin.startManager(managerArguments())) << lin.managerLog();
    int32_t renewed = -1;
    ASSERT_EQ(LIN_GetChangeEvent(&renewed), LinErrOk);
    readCounter();
    EXPECT_FALSE(readable(renewed, 0));
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient("after the restart", 0, &client), LinErrOk);
    EXPECT_TRUE(readable(renewed, 20'000));
    EXPECT_EQ(LIN_GetChangeEvent(nullptr), LinErrNullPointer);
}

// A watcher looks at the counter, then asks for the event: a change in between wakes it.
TEST_F(ChangeEventTest, AChangeBeforeTheWatcherHadTheEventWakesIt) {
    uint32_t seen = 0;
    ASSERT_EQ(LIN_GetChangeCounter(&seen), LinErrOk);
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient("between", 0, &client), LinErrOk);
    int32_t fd = -1;
    ASSERT_EQ(LIN_GetChangeEvent(&fd), LinErrOk);
    EXPECT_TRUE(readable(fd, 0));
    uint32_t now = 0;
    ASSERT_EQ(LIN_GetChangeCounter(&now), LinErrOk);
    EXPECT_NE(now, seen);
    EXPECT_FALSE(readable(fd, 0)) << "armed by the read";
}

// A forwarded socket does not pass descriptors: the watcher is told to look periodically.
TEST_F(ChangeEventTest, IsRefusedOverAForwardedSocket) {
    vorn::test::SocketRelay relay(lin.directory() + "/forwarded.sock", lin.socketPath());
    ASSERT_TRUE(relay.ok());
    ::setenv("VORN_MANAGER_SOCKET", relay.path().c_str(), 1);
    // The library connected directly to the first manager: a new one is found through the relay.
    ASSERT_TRUE(lin.stopManager());
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    TLinVersion version{};
    ASSERT_EQ(LIN_GetVersion(&version), LinErrOk);
    int32_t fd = -1;
    EXPECT_EQ(LIN_GetChangeEvent(&fd), LinErrIllegalParameter);
    uint32_t counter = 0;
    EXPECT_EQ(LIN_GetChangeCounter(&counter), LinErrOk);
    EXPECT_GT(relay.requests(vorn::wire::Op::OpenChangeEvent), 0u);
}

} // namespace
