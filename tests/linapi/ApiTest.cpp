// The LIN API against a real vorn-manager process.
#include "ManagerFixture.h"
#include "ManagerTest.h"
#include "RawSocket.h"

#include "linapi/Protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vorn::test::ManagerFixture;

// Handles of the built-in default hardware: device 1 channels 1-2, device 2 channels 1-2.
constexpr THwHandle kHw1 = 1, kHw2 = 2, kHw3 = 3, kHw4 = 4;

// Registers a client and returns its handle. The check is EXPECT, not ASSERT, so a failed
// registration is recorded and the test goes on with whatever the call left in client. That value
// started at 0, which the rest of the test then uses as the handle.
TClientHandle registerClient(const char* name, uint64_t window = 0) {
    TClientHandle client = 0;
    EXPECT_EQ(LIN_RegisterClient(name, window, &client), LinErrOk);
    return client;
}

// Reads the channel's client list: byte 0 holds the count and one byte per client handle follows.
// For example, {2, 5, 3, ...} yields {5, 3}. A failed call yields an empty list, so an unknown
// channel and a channel with no clients look the same here.
std::vector<uint8_t> connectedClients(THwHandle hw) {
    // 256 bytes hold the count byte plus up to 255 one-byte handles.
    uint8_t buffer[256] = {};
    if (LIN_GetHardwareParam(hw, HwParamConnectedClients, buffer, sizeof buffer) != LinErrOk) {
        return {};
    }
    // Copies only the bytes that the count names and skips the count byte itself.
    return std::vector<uint8_t>(buffer + 1, buffer + 1 + buffer[0]);
}

// Reads the client's hardware list: a 2-byte count in host byte order, followed by that many
// 2-byte handles. A failed call yields an empty list.
std::vector<THwHandle> connectedHardware(TClientHandle client) {
    // 512 bytes hold the 2-byte count plus 255 two-byte handles.
    uint8_t buffer[512] = {};
    if (LIN_GetClientParam(client, ClientParamConnectedHardware, buffer, sizeof buffer) !=
        LinErrOk) {
        return {};
    }
    uint16_t count = 0;
    std::memcpy(&count, buffer, 2);
    std::vector<THwHandle> handles(count);
    // A count of 0 marks an unconnected client, so nothing is copied and the list stays empty.
    if (count > 0) {
        std::memcpy(handles.data(), buffer + 2, 2 * count);
    }
    return handles;
}

// Reads a 4-byte client value and ignores the result code. A call that fails and writes nothing
// therefore reads as 0, which the counter checks treat like an empty counter.
uint32_t clientCounter(TClientHandle client, uint16_t code) {
    uint32_t value = 0;
    LIN_GetClientParam(client, code, &value, sizeof value);
    return value;
}

// Starts at -1, so a call that fails without writing reads as -1 rather than as a plausible 0.
int32_t hardwareInt(THwHandle hw, uint16_t code) {
    int32_t value = -1;
    LIN_GetHardwareParam(hw, code, &value, sizeof value);
    return value;
}

// Finds clients by asking every handle from 1 to 255 for its hardware list and keeping the handles
// that answer LinErrOk. Handle 0 is never asked. Clients of other processes are found too, because
// the question goes to the manager.
std::set<TClientHandle> probeClients() {
    std::set<TClientHandle> found;
    for (unsigned h = 1; h <= 255; ++h) {
        uint8_t buffer[512];
        if (LIN_GetClientParam(static_cast<TClientHandle>(h), ClientParamConnectedHardware, buffer,
                               sizeof buffer) == LinErrOk) {
            found.insert(static_cast<TClientHandle>(h));
        }
    }
    return found;
}

using vorn::test::findClientNamed;

// The ten calls the monitor makes, each with valid buffers.
struct MonitorCall {
    // Label printed with a failed expectation, so the failing call can be named.
    const char* name;
    // Makes the call with valid, correctly sized buffers, so a null pointer or a short buffer
    // cannot be the reason for the result it returns.
    std::function<TLinError()> call;
};

// Builds the calls that need no registered client of their own. Handle 1 is used as a client
// handle although none has been registered; the test run without a manager expects the service
// error ahead of any handle check.
std::vector<MonitorCall> monitorCalls() {
    return {
        {"GetVersion",
         [] {
             TLinVersion v;
             return LIN_GetVersion(&v);
         }},
        {"GetAvailableHardware",
         [] {
             THwHandle b[256];
             int32_t n = 0;
             return LIN_GetAvailableHardware(b, sizeof b, &n);
         }},
        {"GetHardwareParam",
         [] {
             char b[49];
             return LIN_GetHardwareParam(kHw1, HwParamName, b, sizeof b);
         }},
        {"GetClientParam",
         [] {
             char b[49];
             return LIN_GetClientParam(1, ClientParamName, b, sizeof b);
         }},
        {"SetClientParam", [] { return LIN_SetClientParam(1, ClientParamStatusFrames, 1); }},
        {"GetStatus",
         [] {
             TLinStatusRecord s;
             return LIN_GetStatus(kHw1, &s);
         }},
        {"GetTargetTime",
         [] {
             TLinTargetTime t;
             return LIN_GetTargetTime(kHw1, &t);
         }},
        {"IdentifyHardware", [] { return LIN_IdentifyHardware(kHw1); }},
        {"ResetHardware", [] { return LIN_ResetHardware(1, kHw1); }},
        {"RemoveClient", [] { return LIN_RemoveClient(1); }},
        {"ResetClient", [] { return LIN_ResetClient(1); }},
    };
}

// Every test ends with a clean stop on SIGTERM: exit code 0, which also means no sanitizer
// finding in the manager.
class LinApiTest : public vorn::test::ManagerTest {};

// ---- Service availability ----

TEST(LinApiServiceTest, EveryMonitorCallAnswers1002WithoutManagerAndRecoversOnStart) {
    // The fixture is built but its manager is not started, so no process is listening on the
    // socket.
    ManagerFixture lin;
    // Each call must fail with the service error rather than block, crash or return a handle
    // error.
    for (const MonitorCall& c : monitorCalls()) {
        EXPECT_EQ(c.call(), LinErrServiceUnavailable) << c.name;
    }
    // Starting the manager afterwards must be enough: the same process reconnects without any
    // re-initialisation call.
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    TLinVersion version{};
    EXPECT_EQ(LIN_GetVersion(&version), LinErrOk);
    // Checks that the reply content arrives, not just the result code.
    EXPECT_EQ(version.Major, 3);
}

TEST(LinApiServiceTest, ReconnectsAfterManagerRestartAndCrash) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager());
    TLinVersion version{};
    ASSERT_EQ(LIN_GetVersion(&version), LinErrOk);

    // A clean stop must make the next call report the service as gone, and a new start must bring
    // it back to the same process.
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
    EXPECT_EQ(LIN_GetVersion(&version), LinErrServiceUnavailable);
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    EXPECT_EQ(LIN_GetVersion(&version), LinErrOk);

    // A crashed manager leaves its socket file; the next one replaces it.
    lin.killManager();
    // killManager gives no chance for cleanup, so this checks that the library notices the dead
    // peer rather than hanging on it.
    EXPECT_EQ(LIN_GetVersion(&version), LinErrServiceUnavailable);
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    EXPECT_EQ(LIN_GetVersion(&version), LinErrOk);
}

TEST(LinApiServiceTest, SecondManagerOnSameSocketRefusesToStart) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager());
    // Runs a second manager on the socket path of the running one and waits for it to finish.
    // WEXITSTATUS then extracts its exit code from the status that std::system returns.
    const int status = std::system(
        (ManagerFixture::managerProgram() + " --socket " + lin.socketPath() + " 2>/dev/null")
            .c_str());
    EXPECT_NE(WEXITSTATUS(status), 0);
    TLinVersion version{};
    // The first manager must still answer, so the refused start did not take its socket over.
    EXPECT_EQ(LIN_GetVersion(&version), LinErrOk);
}

TEST_F(LinApiTest, SocketIsPrivateToItsOwner) {
    struct stat info {};
    // stat on the socket path reports the permission bits of the socket file itself.
    ASSERT_EQ(::stat(lin.socketPath().c_str(), &info), 0);
    // Only the owner may read and write, with no access at all for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// ---- Layouts and sizes ----

TEST_F(LinApiTest, AvailableHardwareListsDefaultChannelsAndHonoursBufferSize) {
    // The size argument is in bytes, not entries, so sizeof buffer allows 256 handles.
    THwHandle buffer[256] = {};
    int32_t count = 0;
    // Only count entries are compared, so the zeros left beyond them are ignored.
    ASSERT_EQ(LIN_GetAvailableHardware(buffer, sizeof buffer, &count), LinErrOk);
    EXPECT_EQ(std::vector<THwHandle>(buffer, buffer + count),
              (std::vector<THwHandle>{kHw1, kHw2, kHw3, kHw4}));

    // The third entry is a sentinel. The call is allowed room for two handles, so the sentinel
    // must survive and the count must report 2 even though four channels exist.
    THwHandle small[3] = {0, 0, 0xBEEF};
    ASSERT_EQ(LIN_GetAvailableHardware(small, 2 * sizeof(THwHandle), &count), LinErrOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(small[2], 0xBEEF);
}

TEST_F(LinApiTest, ConnectedClientsAndConnectedHardwareLayouts) {
    // The third client, idle, never connects. It serves to check the empty form of the hardware
    // list.
    const TClientHandle a = registerClient("A");
    const TClientHandle b = registerClient("B");
    const TClientHandle idle = registerClient("idle");
    // b connects to kHw2 before a does, so the client list of kHw2 must show b first.
    ASSERT_EQ(LIN_ConnectClient(b, kHw2), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(a, kHw2), LinErrOk);
    // a connects to kHw2 and then to kHw1, so its hardware list must keep that order rather than a
    // sorted one.
    ASSERT_EQ(LIN_ConnectClient(a, kHw1), LinErrOk);

    uint8_t clients[256];
    // Filling with 0xCC makes any byte the call leaves unwritten stand out from real values.
    std::memset(clients, 0xCC, sizeof clients);
    ASSERT_EQ(LIN_GetHardwareParam(kHw2, HwParamConnectedClients, clients, sizeof clients),
              LinErrOk);
    EXPECT_EQ(clients[0], 2);
    EXPECT_EQ(clients[1], b) << "connection order";
    EXPECT_EQ(clients[2], a);
    // kHw3 has no clients, so the helper must return an empty list: the count byte is 0.
    EXPECT_EQ(connectedClients(kHw3), std::vector<uint8_t>{});

    uint8_t hardware[512];
    std::memset(hardware, 0xCC, sizeof hardware);
    ASSERT_EQ(LIN_GetClientParam(a, ClientParamConnectedHardware, hardware, sizeof hardware),
              LinErrOk);
    uint16_t count = 0;
    // The raw buffer is read first so the 2-byte count is checked directly, independent of the
    // helper.
    std::memcpy(&count, hardware, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(connectedHardware(a), (std::vector<THwHandle>{kHw2, kHw1}));
    EXPECT_TRUE(connectedHardware(idle).empty()) << "count 0 marks an unconnected client";

    // After b disconnects, only a must remain on kHw2.
    ASSERT_EQ(LIN_DisconnectClient(b, kHw2), LinErrOk);
    EXPECT_EQ(connectedClients(kHw2), std::vector<uint8_t>{a});
}

TEST_F(LinApiTest, TextsAreCutToTheCallersBufferAndTerminated) {
    // 60 characters is more than the largest buffer used below (49), so the client name must be
    // cut.
    const std::string longName(60, 'n');
    const TClientHandle client = registerClient(longName.c_str());
    // Plugs a device whose name has exactly 48 characters, which just fits in 49 bytes with its
    // terminator.
    ASSERT_EQ(lin.plugDevice(7, 2, 1, std::string(48, 'h')), LinErrOk);
    THwHandle handles[16];
    int32_t count = 0;
    ASSERT_EQ(LIN_GetAvailableHardware(handles, sizeof handles, &count), LinErrOk);
    // Takes the last available handle, the channel that has just been plugged, since plugging
    // appends it after the default channels.
    const THwHandle plugged = handles[count - 1];

    struct Case {
        const char* what;
        std::function<TLinError(char*, uint16_t)> read;
    };
    const std::vector<Case> cases = {
        {"client name",
         [&](char* b, uint16_t n) { return LIN_GetClientParam(client, ClientParamName, b, n); }},
        {"hardware name",
         [&](char* b, uint16_t n) { return LIN_GetHardwareParam(plugged, HwParamName, b, n); }},
    };
    for (const Case& c : cases) {
        // For each buffer size the read must fill size-1 characters plus a terminator. With size
        // 49 that is the whole 48-character hardware name, or the first 48 of the 60-character
        // client name. With size 1 only the terminator is written.
        for (uint16_t size : {uint16_t(49), uint16_t(10), uint16_t(1)}) {
            char buffer[64];
            // 0x7F marks untouched bytes, so any write at or beyond the given size is caught
            // below.
            std::memset(buffer, 0x7F, sizeof buffer);
            ASSERT_EQ(c.read(buffer, size), LinErrOk) << c.what << " size " << size;
            EXPECT_EQ(std::strlen(buffer), size - 1u) << c.what << " size " << size;
            // Checks every byte from index size to the end of the 64-byte buffer, so even a single
            // overrun byte fails the test.
            for (size_t i = size; i < sizeof buffer; ++i) {
                ASSERT_EQ(buffer[i], 0x7F) << c.what << ": wrote past size " << size;
            }
        }
        // A size of 0 leaves no room even for a terminator: the call must refuse and must leave
        // the byte alone.
        char none[1] = {0x7F};
        EXPECT_EQ(c.read(none, 0), LinErrBufferTooSmall) << c.what;
        EXPECT_EQ(none[0], 0x7F);
    }
}

TEST_F(LinApiTest, WindowHandleReadsAsEightBytesOrSignExtendedFourBytes) {
    // Builds a window value from a 32-bit pattern whose top bit is set, sign-extended to 64 bits,
    // so the 4-byte read below can show whether it keeps the sign.
    const uint64_t window = static_cast<uint64_t>(int64_t(int32_t(0x80001234)));
    const TClientHandle client = registerClient("windowed", window);

    uint8_t wide[12];
    // Fills 12 bytes but gives the call only 8. Byte 8 must keep its 0xAA, proving the call wrote
    // exactly 8 bytes.
    std::memset(wide, 0xAA, sizeof wide);
    ASSERT_EQ(LIN_GetClientParam(client, ClientParamWindowHandle, wide, 8), LinErrOk);
    uint64_t read8 = 0;
    std::memcpy(&read8, wide, 8);
    EXPECT_EQ(read8, window);
    EXPECT_EQ(wide[8], 0xAA);

    uint8_t narrow[8];
    std::memset(narrow, 0xAA, sizeof narrow);
    // With 4 bytes the call returns the low 32 bits. Sign-extending them back to 64 bits must
    // reproduce the registered value.
    ASSERT_EQ(LIN_GetClientParam(client, ClientParamWindowHandle, narrow, 4), LinErrOk);
    int32_t read4 = 0;
    std::memcpy(&read4, narrow, 4);
    EXPECT_EQ(static_cast<uint64_t>(int64_t(read4)), window);
    EXPECT_EQ(narrow[4], 0xAA) << "wrote past a 4-byte buffer";

    // Three bytes are too few for either form, so the call must refuse.
    EXPECT_EQ(LIN_GetClientParam(client, ClientParamWindowHandle, narrow, 3), LinErrBufferTooSmall);
}

TEST_F(LinApiTest, FixedSizeValuesRejectSmallBuffersWithoutWriting) {
    // The client is connected to kHw1, so each list below holds one entry. That fixes the needed
    // sizes: 1 count byte plus 1 handle byte for the client list, and 2 count bytes plus one
    // 2-byte handle for the hardware list.
    const TClientHandle client = registerClient("c");
    ASSERT_EQ(LIN_ConnectClient(client, kHw1), LinErrOk);
    struct Case {
        const char* what;
        // The smallest size the value fits in. One byte less must be refused.
        uint16_t size;
        std::function<TLinError(void*, uint16_t)> read;
    };
    const std::vector<Case> cases = {
        {"bit rate", 4,
         [](void* b, uint16_t n) { return LIN_GetHardwareParam(kHw1, HwParamBitRate, b, n); }},
        {"filter", 8,
         [](void* b, uint16_t n) {
             return LIN_GetHardwareParam(kHw1, HwParamMessageFilter, b, n);
         }},
        {"connected clients", 2,
         [](void* b, uint16_t n) {
             return LIN_GetHardwareParam(kHw1, HwParamConnectedClients, b, n);
         }},
        {"queue count", 4,
         [&](void* b, uint16_t n) {
             return LIN_GetClientParam(client, ClientParamReceiveQueueCount, b, n);
         }},
        {"connected hardware", 4,
         [&](void* b, uint16_t n) {
             return LIN_GetClientParam(client, ClientParamConnectedHardware, b, n);
         }},
    };
    for (const Case& c : cases) {
        uint8_t buffer[16];
        // 0x55 marks untouched bytes for both the refused read and the accepted one.
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(c.read(buffer, c.size - 1), LinErrBufferTooSmall) << c.what;
        // A refused read must not write even its first byte.
        EXPECT_EQ(buffer[0], 0x55) << c.what;
        EXPECT_EQ(c.read(buffer, c.size), LinErrOk) << c.what;
        // The accepted read must stop exactly at size, leaving the next byte as it was.
        EXPECT_EQ(buffer[c.size], 0x55) << c.what;
    }
}

TEST_F(LinApiTest, NullPointersAreRejected) {
    int32_t count = 0;
    THwHandle handles[4];
    // Every call runs while the vector is built, in the order listed. Each must return the
    // null-pointer error before it looks at anything else, including client handle 1, which has
    // never been registered.
    const std::vector<std::pair<const char*, TLinError>> results = {
        {"GetVersion", LIN_GetVersion(nullptr)},
        {"GetAvailableHardware buffer", LIN_GetAvailableHardware(nullptr, 8, &count)},
        {"GetAvailableHardware count", LIN_GetAvailableHardware(handles, 8, nullptr)},
        {"GetHardwareParam", LIN_GetHardwareParam(kHw1, HwParamName, nullptr, 49)},
        {"GetClientParam", LIN_GetClientParam(1, ClientParamName, nullptr, 49)},
        {"GetStatus", LIN_GetStatus(kHw1, nullptr)},
        {"GetTargetTime", LIN_GetTargetTime(kHw1, nullptr)},
        {"RegisterClient name", LIN_RegisterClient(nullptr, 0, nullptr)},
        {"Write", LIN_Write(1, kHw1, nullptr)},
        {"Read", LIN_Read(1, nullptr)},
        {"SetSchedule", LIN_SetSchedule(1, kHw1, nullptr, 1)},
        {"CtlPlugDevice", LIN_CtlPlugDevice(nullptr)},
    };
    for (const auto& [what, result] : results) {
        EXPECT_EQ(result, LinErrNullPointer) << what;
    }
}

// ---- Handles ----

TEST_F(LinApiTest, UnknownAndUnpluggedChannelsAnswerBadHandle) {
    const TClientHandle client = registerClient("on device 2");
    // Connects to the first channel of device 2 so that unplugging the device can be seen to drop
    // the connection.
    ASSERT_EQ(LIN_ConnectClient(client, kHw3), LinErrOk);
    // Unplugging device 2 removes both of its channels, kHw3 and kHw4.
    ASSERT_EQ(lin.unplugDevice(2), LinErrOk);

    // Handle 0, handle 999 (which never existed) and the two unplugged channels must all get the
    // same bad-handle answer from status, parameter and identify requests.
    for (THwHandle hw : {THwHandle(0), THwHandle(999), kHw3, kHw4}) {
        TLinStatusRecord status{};
        int32_t value = 0;
        EXPECT_EQ(LIN_GetStatus(hw, &status), LinErrBadHandle) << hw;
        EXPECT_EQ(LIN_GetHardwareParam(hw, HwParamBitRate, &value, sizeof value), LinErrBadHandle)
            << hw;
        EXPECT_EQ(LIN_IdentifyHardware(hw), LinErrBadHandle) << hw;
    }
    // The client that was on kHw3 must have no hardware left.
    EXPECT_TRUE(connectedHardware(client).empty()) << "an unplugged channel leaves its clients";
    // A channel of the other device must still answer, so the unplug touched only device 2.
    EXPECT_EQ(LIN_IdentifyHardware(kHw1), LinErrOk);

    // Plugging it again brings channels back.
    ASSERT_EQ(lin.plugDevice(2, 1, 2), LinErrOk);
    TLinStatusRecord status{};
    EXPECT_EQ(LIN_GetStatus(kHw3, &status), LinErrOk);
    // Plugging a device number that is already present is refused with its own error rather than a
    // duplicate being added.
    EXPECT_EQ(lin.plugDevice(2, 1, 2), LinErrDeviceExists);
    // Unplugging a device number that was never plugged gets the bad-handle error.
    EXPECT_EQ(lin.unplugDevice(42), LinErrBadHandle);
}

TEST_F(LinApiTest, ProbingClientHandlesFindsExactlyTheRegisteredClients) {
    const TClientHandle a = registerClient("a");
    const TClientHandle b = registerClient("b");
    const TClientHandle c = registerClient("c");
    // b is removed, so probing must not find it although its handle lies between a and c.
    ASSERT_EQ(LIN_RemoveClient(b), LinErrOk);
    // Starts a client in another process so the probe must also see clients that this process did
    // not register.
    const pid_t process = lin.startClient({"--name", "other process"});
    ASSERT_TRUE(
        ManagerFixture::waitUntil([] { return findClientNamed("other process").has_value(); }));
    const TClientHandle other = *findClientNamed("other process");
    // Probing every handle must return exactly these three clients: none missing, none removed,
    // none extra.
    EXPECT_EQ(probeClients(), (std::set<TClientHandle>{a, c, other}));
    lin.stopClient(process);
}

TEST_F(LinApiTest, The256thRegistrationIsRefused) {
    std::vector<TClientHandle> clients;
    // 255 registrations, each with a distinct name, must all succeed.
    for (int i = 0; i < 255; ++i) {
        TClientHandle client = 0;
        ASSERT_EQ(LIN_RegisterClient(("c" + std::to_string(i)).c_str(), 0, &client), LinErrOk);
        clients.push_back(client);
    }
    // Putting the handles into a set checks that all 255 are distinct.
    EXPECT_EQ(std::set<TClientHandle>(clients.begin(), clients.end()).size(), 255u);
    TClientHandle extra = 0;
    // One more registration must be refused for lack of a free client handle.
    EXPECT_EQ(LIN_RegisterClient("one too many", 0, &extra), LinErrNoFreeClient);
    ASSERT_EQ(LIN_RemoveClient(clients[100]), LinErrOk);
    EXPECT_EQ(LIN_RegisterClient("fits again", 0, &extra), LinErrOk);
    // Removing the client with index 100 frees one handle, and the next registration must get
    // exactly that handle back.
    EXPECT_EQ(extra, clients[100]);
}

TEST_F(LinApiTest, ThreadsSharingTheConnectionEachGetTheirOwnAnswers) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < kThreads; ++t) {
        // Each thread registers its own client with its thread number as the window value, so any
        // answer that is mixed up between threads shows up as a wrong name or window.
        threads.emplace_back([t, &mismatches] {
            const std::string name = "thread " + std::to_string(t);
            TClientHandle client = 0;
            if (LIN_RegisterClient(name.c_str(), uint64_t(t), &client) != LinErrOk) {
                ++mismatches;
                return;
            }
            // 200 rounds per thread keep the shared connection busy with interleaved requests.
            for (int i = 0; i < 200; ++i) {
                char text[49] = {};
                uint64_t window = ~uint64_t(0);
                // A failed call, a name that differs from this thread's own, or a window that is
                // not its thread number each count as a mismatch. Comparing name with text works
                // because text is zero-filled and terminated.
                if (LIN_GetClientParam(client, ClientParamName, text, sizeof text) != LinErrOk ||
                    name != text ||
                    LIN_GetClientParam(client, ClientParamWindowHandle, &window, 8) != LinErrOk ||
                    window != uint64_t(t)) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    // Exactly the four clients of the threads must exist, so no registration was duplicated or
    // lost.
    EXPECT_EQ(probeClients().size(), size_t(kThreads));
}

// ---- Client processes ----

// A child shares its parent's connection at the fork: it connects on its own, and neither its
// calls nor its exit (the library's teardown runs) end the parent's connection or clients.
TEST_F(LinApiTest, AForkedChildLeavesItsParentsConnectionAlone) {
    const TClientHandle client = registerClient("parent");
    // The wait descriptor is obtained before the fork, so the child inherits a copy of it.
    int32_t wakeUp = -1;
    ASSERT_EQ(LIN_GetReceiveEvent(client, &wakeUp), LinErrOk); // copies of the connection
    const pid_t child = ::fork();
    if (child == 0) {
        TLinVersion version{};
        // std::exit is used rather than _exit, so the library's teardown runs in the child, which
        // is the case the test is about.
        std::exit(LIN_GetVersion(&version) == LinErrOk ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's client must still be known to the manager after the child has exited.
    EXPECT_EQ(LIN_ResetClient(client), LinErrOk);
    // A zero timeout makes poll return at once. A result of 0 means no event at all, so neither a
    // hang-up nor a wake-up arrived on the parent's descriptor.
    pollfd entry{wakeUp, POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 0), 0) << "the parent's wait descriptor saw no hang-up";
}

TEST_F(LinApiTest, CountersAndTargetTimeMoveUnderTraffic) {
    // One process drives channel 1 as master at 19200 bit/s while a second one only listens on the
    // same channel.
    const pid_t master = lin.startClient({"--name", "master", "--connect", "1", "--master",
                                          "--bitrate", "19200", "--send-rate", "100"});
    const pid_t listener = lin.startClient({"--name", "listener", "--connect", "1"});
    ASSERT_TRUE(ManagerFixture::waitUntil([] {
        return findClientNamed("master").has_value() && findClientNamed("listener").has_value();
    })) << lin.managerLog();
    // The handles are looked up by name only after both clients are known to exist.
    const TClientHandle m = *findClientNamed("master");
    const TClientHandle l = *findClientNamed("listener");

    // Target time is read before the traffic check, so the later read can be compared with it.
    TLinTargetTime before = 0;
    ASSERT_EQ(LIN_GetTargetTime(kHw1, &before), LinErrOk);
    // Both sides must count at least 20 frames, showing that the sender's transmit counter and the
    // receiver's receive counter both move.
    EXPECT_TRUE(ManagerFixture::waitUntil([&] {
        return clientCounter(m, ClientParamTransmittedMessages) >= 20 &&
               clientCounter(l, ClientParamReceivedMessages) >= 20;
    })) << lin.managerLog();
    TLinTargetTime after = 0;
    ASSERT_EQ(LIN_GetTargetTime(kHw1, &after), LinErrOk);
    EXPECT_GT(after, before);

    TLinStatusRecord status{};
    ASSERT_EQ(LIN_GetStatus(kHw1, &status), LinErrOk);
    EXPECT_EQ(status.BusState, LinBusActive);
    // The mode and bit rate must be those the master process set through its command-line options.
    EXPECT_EQ(hardwareInt(kHw1, HwParamMode), LinModeMaster);
    EXPECT_EQ(hardwareInt(kHw1, HwParamBitRate), 19200);
    lin.stopClient(master);
    lin.stopClient(listener);
}

// A client that did not read for a while loses what its full receive queue could not hold, and
// says how many: exactly the frames that came after the queue was full.
TEST_F(LinApiTest, ClientReportsTheFramesItsFullReceiveQueueDropped) {
    // Receive-queue capacity the test expects the manager to use. Both the full-queue check and
    // the drop computation rely on it.
    constexpr uint32_t kQueueCapacity = 1024;
    std::vector<pid_t> masters;
    std::vector<std::string> readerArgs{"--name", "reader"};
    // Four masters, one per channel, each sending at rate 500, while the reader connects to all
    // four channels, so its queue fills quickly once it stops reading.
    for (const char* hw : {"1", "2", "3", "4"}) {
        masters.push_back(lin.startClient({"--name", std::string("master ") + hw, "--connect", hw,
                                           "--master", "--send-rate", "500"}));
        readerArgs.insert(readerArgs.end(), {"--connect", hw});
    }
    const pid_t reader = lin.startClient(readerArgs);
    // Waits until the reader is connected to all four channels and has already received frames, so
    // it is known to be reading before it is stopped.
    ASSERT_TRUE(ManagerFixture::waitUntil([] {
        const auto handle = findClientNamed("reader");
        return handle && connectedHardware(*handle).size() == 4 &&
               clientCounter(*handle, ClientParamReceivedMessages) > 0;
    })) << lin.clientLog(reader);
    const TClientHandle handle = *findClientNamed("reader");

    ::kill(reader, SIGSTOP);
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        // In /proc/<pid>/stat the state letter follows the closing parenthesis of the process
        // name, and T means stopped. Only after that is the reader surely no longer draining its
        // queue.
        std::ifstream stat("/proc/" + std::to_string(reader) + "/stat");
        std::string line;
        std::getline(stat, line);
        return line.find(") T ") != std::string::npos;
    }));
    // Counted and waiting from one publication of the manager's state, made after a frame
    // arrived for the stopped reader: the count it shows for a queue is brought up to date by
    // an arrival, what the reader took lately only at the manager's next tick.
    const uint32_t countedAtStop = clientCounter(handle, ClientParamReceivedMessages);
    uint32_t counted = 0, waiting = 0;
    // Waits for a reading taken after a new arrival, so counted and waiting belong to the same
    // state. The second read of the counter must equal the first, which shows that waiting was
    // read within that same state.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        counted = clientCounter(handle, ClientParamReceivedMessages);
        waiting = clientCounter(handle, ClientParamReceiveQueueCount);
        return counted != countedAtStop &&
               counted == clientCounter(handle, ClientParamReceivedMessages);
    }));
    // Waits until the queue is full and at least 100 frames more have arrived than were needed to
    // fill it, so some must have been dropped. For example, with counted 5000 and waiting 200,
    // filling takes 824 frames, so the count must pass 5924.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        return clientCounter(handle, ClientParamReceiveQueueCount) == kQueueCapacity &&
               clientCounter(handle, ClientParamReceivedMessages) >
                   counted + (kQueueCapacity - waiting) + 100;
    }));
    for (pid_t master : masters) {
        lin.stopClient(master);
    }
    // After the masters stop, each channel must be left holding only the reader, 4 connections in
    // all, so the count no longer moves when it is read next.
    ASSERT_TRUE(ManagerFixture::waitUntil([] {
        return connectedClients(kHw1).size() + connectedClients(kHw2).size() +
                   connectedClients(kHw3).size() + connectedClients(kHw4).size() ==
               4;
    }));
    // Every frame counted after counted either filled the queue, (capacity - waiting) of them, or
    // was dropped. For example, a final count of 6000 with counted 5000 and waiting 200 gives 6000
    // - 5000 - 824 = 176 dropped.
    const uint32_t dropped =
        clientCounter(handle, ClientParamReceivedMessages) - counted - (kQueueCapacity - waiting);
    ::kill(reader, SIGCONT);

    // Once resumed, the reader must report exactly that number in its log.
    const std::string expected = std::to_string(dropped) + " frames lost (receive queue full)";
    EXPECT_TRUE(ManagerFixture::waitUntil(
        [&] { return lin.clientLog(reader).find(expected) != std::string::npos; }))
        << "expected \"" << expected << "\"\n" << lin.clientLog(reader);
    lin.stopClient(reader);
}

TEST_F(LinApiTest, KilledClientProcessIsUnregistered) {
    const pid_t process = lin.startClient({"--name", "doomed", "--connect", "2"});
    // The client registers first and connects a moment later.
    ASSERT_TRUE(ManagerFixture::waitUntil([] {
        // The check waits for both registration and connection, so that killing the process
        // afterwards surely has a connection to clean up.
        return findClientNamed("doomed").has_value() && connectedClients(kHw2).size() == 1u;
    }));
    // killClient gives the process no chance to unregister, so the manager must notice on its own.
    lin.killClient(process);
    EXPECT_TRUE(ManagerFixture::waitUntil([] { return !findClientNamed("doomed").has_value(); }));
    // The channel connection must have gone together with the client.
    EXPECT_TRUE(connectedClients(kHw2).empty());
}

// A batch answers as LIN_Write would for its frames, in one request.
TEST_F(LinApiTest, WriteFramesQueuesABatchInOrderOrRefusesItWhole) {
    const TClientHandle writer = registerClient("writer");
    const TClientHandle listener = registerClient("listener");
    for (TClientHandle c : {writer, listener}) {
        ASSERT_EQ(LIN_ConnectClient(c, kHw1), LinErrOk);
    }
    // One more frame than a batch may hold, used for the oversized case below.
    TLinMsg frames[LIN_MAX_WRITE_FRAMES + 1] = {};
    for (uint8_t i = 0; i < std::size(frames); ++i) {
        // IDs cycle through 0 to 63. IDs 0x3C and 0x3D get 8 data bytes and all others 1. Each
        // frame's first data byte is its index, which makes the frames distinct.
        const uint8_t id = uint8_t(i % 64);
        frames[i] = TLinMsg{id, uint8_t(id == 0x3C || id == 0x3D ? 8 : 1), {}, {i}}; // diagnostic: 8
    }
    // 99 is a marker: the refused call must overwrite it with 0.
    uint16_t written = 99;
    // The channel has not been initialised yet, so even a valid batch is refused and nothing is
    // written.
    EXPECT_EQ(LIN_WriteFrames(writer, kHw1, frames, 3, &written), LinErrNotInitialized);
    EXPECT_EQ(written, 0u);
    // The slowest bus: a frame takes 76 ms, so the queue stays full between two calls.
    ASSERT_EQ(LIN_InitializeHardware(writer, kHw1, LinModeMaster, 1000), LinErrOk);
    EXPECT_EQ(LIN_WriteFrames(writer, kHw1, nullptr, 3, &written), LinErrNullPointer);
    EXPECT_EQ(LIN_WriteFrames(writer, kHw1, frames, LIN_MAX_WRITE_FRAMES + 1, &written),
              LinErrIllegalParameter);
    // The writer is not connected to kHw2, so the batch is refused there.
    EXPECT_EQ(LIN_WriteFrames(writer, kHw2, frames, 3, &written), LinErrNotConnected);
    TLinMsg spoiled[3] = {frames[0], frames[1], frames[2]};
    // A length of 9 spoils only the last frame, yet the whole batch must be refused with written
    // left at 0, so the first two frames are not queued either.
    spoiled[2].Length = 9;
    EXPECT_EQ(LIN_WriteFrames(writer, kHw1, spoiled, 3, &written), LinErrIllegalParameter);
    EXPECT_EQ(written, 0u);

    // A valid batch of three must report three frames written.
    ASSERT_EQ(LIN_WriteFrames(writer, kHw1, frames, 3, &written), LinErrOk);
    EXPECT_EQ(written, 3u);
    std::vector<uint8_t> ids;
    // Reads until the listener has seen at least three frames. The checks after this expect
    // exactly IDs 0, 1 and 2 in sending order.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        TLinRcvMsg m{};
        while (LIN_Read(listener, &m) == LinErrOk) {
            ids.push_back(m.FrameId);
        }
        return ids.size() >= 3;
    }));
    EXPECT_EQ(ids, (std::vector<uint8_t>{0, 1, 2}));

    // Two full batches: the second stops where the send queue is full.
    ASSERT_EQ(LIN_WriteFrames(writer, kHw1, frames, LIN_MAX_WRITE_FRAMES, nullptr), LinErrOk);
    // The second full batch finds the queue already filled by the first, so it must stop partway
    // with the queue-full error and a count below the batch size.
    EXPECT_EQ(LIN_WriteFrames(writer, kHw1, frames, LIN_MAX_WRITE_FRAMES, &written),
              LinErrTransmitQueueFull);
    EXPECT_LT(written, LIN_MAX_WRITE_FRAMES) << "cut short by the full queue";
}

// vorn-client writing faster than the bus carries keeps the send queue full through its
// batches; killed with frames waiting, they leave with it and the channel is free again.
TEST_F(LinApiTest, AWriterKilledWithFramesWaitingTakesThemAlong) {
    const TClientHandle listener = registerClient("listener");
    // The listener counts frames on kHw2 to show when traffic stops.
    ASSERT_EQ(LIN_ConnectClient(listener, kHw2), LinErrOk);
    const pid_t writer = lin.startClient({"--name", "writer", "--connect", "2", "--slave",
                                          "--bitrate", "19200", "--send-rate", "2000"});
    // Returns -1 when the status call fails, so a failure cannot pass for a queue value.
    const auto freeSendQueue = [] {
        TLinStatusRecord status{};
        return LIN_GetStatus(kHw2, &status) == LinErrOk ? int(status.FreeSendQueue) : -1;
    };
    // Waits until the writer has both filled the send queue and got frames onto the bus.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        return freeSendQueue() == 0 && clientCounter(listener, ClientParamReceivedMessages) > 0;
    })) << lin.clientLog(writer);
    lin.killClient(writer);
    // The send queue must return to 64 free entries once the writer's process is gone.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return freeSendQueue() == 64; }))
        << "the killed writer's frames still wait";
    // Any frame of the killed writer still sent would raise this counter within the next 300 ms.
    const uint32_t received = clientCounter(listener, ClientParamReceivedMessages);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(clientCounter(listener, ClientParamReceivedMessages), received);
    // A registration afterwards must get a nonzero handle.
    const TClientHandle again = registerClient("after");
    EXPECT_NE(again, 0) << "the manager serves on";
}

// How a running client ends, and what a script sees of it.
TEST(ClientEndingTest, EachEndHasItsMessageAndExitStatus) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::function<void(ManagerFixture&)> act;
        const char* message;
        int status;
    };
    // Each case lists options for the client, an action taken against it, and the message and exit
    // status it must end with: 3 when the manager stops or is killed, 4 when its client is
    // removed, 5 when its channel is unplugged.
    const Case cases[] = {
        {"manager stopped", {"--connect", "1"}, [](ManagerFixture& lin) { lin.stopManager(); },
         "the manager stopped", 3},
        {"manager killed", {"--connect", "1", "--slave", "--send-rate", "50"},
         [](ManagerFixture& lin) { lin.killManager(); }, "the manager stopped", 3},
        {"removed", {"--connect", "1"},
         [](ManagerFixture&) { LIN_RemoveClient(*findClientNamed("ending")); },
         "removed by the manager", 4},
        {"its channel unplugged", {"--connect", "1", "--master", "--send-rate", "50"},
         [](ManagerFixture& lin) { lin.unplugDevice(1); }, "hardware 1 was unplugged", 5},
        {"an idle slave's channel unplugged", {"--connect", "2", "--slave"},
         [](ManagerFixture& lin) { lin.unplugDevice(1); }, "hardware 2 was unplugged", 5},
    };
    for (const Case& c : cases) {
        // A fresh manager per case keeps one case's ending from affecting the next.
        ManagerFixture lin;
        ASSERT_TRUE(lin.startManager()) << lin.managerLog();
        std::vector<std::string> args{"--name", "ending"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const pid_t process = lin.startClient(args);
        // Its first report: set up and running.
        ASSERT_TRUE(ManagerFixture::waitUntil([&] {
            return lin.clientLog(process).find("\"ending\": 1 s") != std::string::npos;
        })) << c.what << "\n" << lin.clientLog(process);
        c.act(lin);
        const int status = lin.waitForClientExit(process);
        // A status of -1 or an exit by signal fails the case before its exit code is checked.
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << c.what << "\n" << lin.clientLog(process);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.what;
        EXPECT_NE(lin.clientLog(process).find(c.message), std::string::npos)
            << c.what << "\n" << lin.clientLog(process);
    }
}

TEST_F(LinApiTest, ClientGoesOnWithItsOtherChannelWhenOneIsUnplugged) {
    const pid_t process = lin.startClient(
        {"--name", "two", "--connect", "1", "--connect", "3", "--master", "--send-rate", "50"});
    // Registered first, connected in later requests: unplug only once both connections stand.
    ASSERT_TRUE(ManagerFixture::waitUntil([] {
        // Handles 1 and 3 are the first channels of devices 1 and 2.
        return connectedClients(1).size() == 1 && connectedClients(3).size() == 1;
    })) << lin.clientLog(process);
    // Unplugging device 1 takes channel 1 away but leaves channel 3.
    ASSERT_EQ(lin.unplugDevice(1), LinErrOk);
    EXPECT_TRUE(ManagerFixture::waitUntil([&] {
        return lin.clientLog(process).find("hardware 1 was unplugged") != std::string::npos;
    })) << lin.clientLog(process);
    EXPECT_EQ(connectedClients(3).size(), 1u);
    // The client must keep running on channel 3 and then end normally when stopped, with exit
    // status 0.
    EXPECT_EQ(lin.stopClient(process), 0) << lin.clientLog(process);
    // The client must not report having been removed, so losing a channel did not end its
    // registration.
    EXPECT_EQ(lin.clientLog(process).find("removed"), std::string::npos) << lin.clientLog(process);
}

TEST_F(LinApiTest, ClientWindowWithoutAnXServerIsAClearErrorAndRegistersNothing) {
    const char* display = std::getenv("DISPLAY");
    // The value is copied because the later unsetenv can invalidate the pointer that getenv
    // returned.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const pid_t process = lin.startClient({"--name", "windowless", "--window"});
    // Restores DISPLAY only if it had been set, so the tests that follow see the environment they
    // started with.
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    // The client must end by itself with status 1 and a message naming the missing X server.
    const int status = lin.waitForClientExit(process);
    ASSERT_TRUE(WIFEXITED(status)) << lin.clientLog(process);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(lin.clientLog(process).find("no X server"), std::string::npos)
        << lin.clientLog(process);
    // The client must not remain registered.
    EXPECT_FALSE(findClientNamed("windowless").has_value());
}

TEST_F(LinApiTest, ControlRequestsAreReachableFromTheCommandLine) {
    // Runs the client with the given arguments and returns its wait status, which is 0 for a clean
    // exit.
    const auto run = [&](const std::vector<std::string>& args) {
        return lin.waitForClientExit(lin.startClient(args));
    };
    // Plugs device 9 with one channel. The checks below read its fields back: name "Bench FD",
    // type 2, device number 9, ID number 0x77.
    ASSERT_EQ(run({"--plug", "9:2:1:Bench FD:0x77"}), 0) << lin.managerLog();
    const THwHandle plugged = 5; // after the four default channels
    char name[49] = {};
    ASSERT_EQ(LIN_GetHardwareParam(plugged, HwParamName, name, sizeof name), LinErrOk);
    EXPECT_STREQ(name, "Bench FD");
    EXPECT_EQ(hardwareInt(plugged, HwParamIdNumber), 0x77);
    EXPECT_EQ(hardwareInt(plugged, HwParamType), 2);
    EXPECT_EQ(hardwareInt(plugged, HwParamDeviceNumber), 9);

    // Shorts channel 5 from the command line and checks the bus state through the API.
    ASSERT_EQ(run({"--short", "5"}), 0);
    TLinStatusRecord status{};
    ASSERT_EQ(LIN_GetStatus(plugged, &status), LinErrOk);
    EXPECT_EQ(status.BusState, LinBusShortGround);
    // Clearing the short on a channel that was never initialised leaves it in the not-initialised
    // state, not active.
    ASSERT_EQ(run({"--clear", "5"}), 0);
    ASSERT_EQ(LIN_GetStatus(plugged, &status), LinErrOk);
    EXPECT_EQ(status.BusState, LinBusNotInitialized);

    // --state prints the hardware table to the client's log, which must include the plugged
    // channel's name and type.
    const pid_t state = lin.startClient({"--state"});
    ASSERT_EQ(lin.waitForClientExit(state), 0);
    EXPECT_NE(lin.clientLog(state).find("hardware 5: \"Bench FD\" type 2"), std::string::npos)
        << lin.clientLog(state);

    // Unplugging device 9 makes its channel handle unknown again.
    ASSERT_EQ(run({"--unplug", "9"}), 0);
    EXPECT_EQ(LIN_GetStatus(plugged, &status), LinErrBadHandle);

    // Failures show in the exit code.
    EXPECT_NE(run({"--unplug", "9"}), 0) << "already unplugged";
    // Device 1 is one of the default devices, so plugging it again must fail.
    EXPECT_NE(run({"--plug", "1:1:2"}), 0) << "device number in use";
    EXPECT_NE(run({"--plug", "nonsense"}), 0);
    EXPECT_NE(run({"--bogus-option"}), 0);
}

TEST(LinApiConfigTest, ManagerServesTheHardwareOfItsConfigFile) {
    // The config describes a single device with three channels, type 7 and ID number 99, and gives
    // no name.
    ManagerFixture lin("[device]\ntype = 7\ndevice-number = 4\nchannels = 3\nid-number = 99\n");
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    THwHandle handles[16] = {};
    int32_t count = 0;
    ASSERT_EQ(LIN_GetAvailableHardware(handles, sizeof handles, &count), LinErrOk);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(hardwareInt(handles[i], HwParamChannelNumber), i + 1);
        EXPECT_EQ(hardwareInt(handles[i], HwParamType), 7);
        EXPECT_EQ(hardwareInt(handles[i], HwParamIdNumber), 99);
        // The buffer starts with 'x', so reading back an empty string shows that the call really
        // wrote the terminator.
        char name[49] = {'x'};
        ASSERT_EQ(LIN_GetHardwareParam(handles[i], HwParamName, name, sizeof name), LinErrOk);
        EXPECT_STREQ(name, "");
    }
    EXPECT_TRUE(lin.stopManager());
}

TEST(LinApiConfigTest, ManagerRefusesAnInvalidConfigFile) {
    // The fourth line carries a key the config format does not know, so the manager must refuse to
    // start.
    ManagerFixture lin("[device]\ntype = 1\nchannels = 2\nwheels = 4\n");
    EXPECT_FALSE(lin.startManager());
    // The log must name the line number and the key.
    EXPECT_NE(lin.managerLog().find("line 4: unknown key \"wheels\""), std::string::npos)
        << lin.managerLog();
}

// ---- Commands on channels ----

TEST_F(LinApiTest, ResetPutsTheChannelBackToItsInitialState) {
    const TClientHandle client = registerClient("resetter");
    const TClientHandle stranger = registerClient("stranger");
    ASSERT_EQ(LIN_ConnectClient(client, kHw1), LinErrOk);
    ASSERT_EQ(LIN_InitializeHardware(client, kHw1, LinModeMaster, 10400), LinErrOk);
    EXPECT_EQ(hardwareInt(kHw1, HwParamBitRate), 10400);

    // Only a client connected to the channel may reset it.
    EXPECT_EQ(LIN_ResetHardware(stranger, kHw1), LinErrNotConnected);
    ASSERT_EQ(LIN_ResetHardware(client, kHw1), LinErrOk);
    TLinStatusRecord status{};
    ASSERT_EQ(LIN_GetStatus(kHw1, &status), LinErrOk);
    // After the reset, bus state, mode and bit rate all read as they do on an untouched channel.
    EXPECT_EQ(status.BusState, LinBusNotInitialized);
    EXPECT_EQ(hardwareInt(kHw1, HwParamMode), LinModeNone);
    EXPECT_EQ(hardwareInt(kHw1, HwParamBitRate), 0);
    EXPECT_EQ(connectedClients(kHw1), std::vector<uint8_t>{client}) << "clients stay connected";
}

TEST_F(LinApiTest, ClientResetEmptiesItsQueueAndCountersAndKeepsItsChannels) {
    const TClientHandle sender = registerClient("sender");
    const TClientHandle receiver = registerClient("receiver");
    ASSERT_EQ(LIN_ConnectClient(sender, kHw1), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(receiver, kHw1), LinErrOk);
    // With status frames on, the receiver's queue gets a bus-state entry as well as the data
    // frame.
    ASSERT_EQ(LIN_SetClientParam(receiver, ClientParamStatusFrames, 1), LinErrOk);
    ASSERT_EQ(LIN_InitializeHardware(sender, kHw1, LinModeMaster, 19200), LinErrOk);
    const TLinMsg frame{0x10, 2, {}, {1, 2}};
    ASSERT_EQ(LIN_Write(sender, kHw1, &frame), LinErrOk);
    // Waits until the receiver has both counted and queued something, so the reset has something
    // to clear.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        return clientCounter(receiver, ClientParamReceivedMessages) >= 1 &&
               clientCounter(receiver, ClientParamReceiveQueueCount) >= 1;
    })) << lin.managerLog();

    // Both clients are reset. Each must lose its counters and queue and keep its channel
    // connection and its status-frame setting.
    for (const TClientHandle client : {receiver, sender})
        ASSERT_EQ(LIN_ResetClient(client), LinErrOk);
    EXPECT_EQ(clientCounter(receiver, ClientParamReceivedMessages), 0u);
    EXPECT_EQ(clientCounter(receiver, ClientParamReceiveQueueCount), 0u);
    EXPECT_EQ(clientCounter(sender, ClientParamTransmittedMessages), 0u);
    TLinRcvMsg msg{};
    EXPECT_EQ(LIN_Read(receiver, &msg), LinErrQueueEmpty);
    // Both connections must survive, in their original order.
    EXPECT_EQ(connectedClients(kHw1), (std::vector<uint8_t>{sender, receiver}));
    EXPECT_EQ(clientCounter(receiver, ClientParamStatusFrames), 1u) << "settings stay";
    // Handle 200 was never registered, so the reset must be refused.
    EXPECT_EQ(LIN_ResetClient(200), LinErrBadHandle);
}

TEST_F(LinApiTest, ShortedBusReportsItAndBlocksSending) {
    const TClientHandle client = registerClient("sender");
    ASSERT_EQ(LIN_ConnectClient(client, kHw2), LinErrOk);
    // Status frames must be on, or the bus-state changes checked at the end would not be queued.
    ASSERT_EQ(LIN_SetClientParam(client, ClientParamStatusFrames, 1), LinErrOk);
    ASSERT_EQ(LIN_InitializeHardware(client, kHw2, LinModeMaster, 19200), LinErrOk);
    ASSERT_EQ(lin.shortBus(kHw2), LinErrOk);

    TLinStatusRecord status{};
    ASSERT_EQ(LIN_GetStatus(kHw2, &status), LinErrOk);
    EXPECT_EQ(status.BusState, LinBusShortGround);
    TLinMsg msg{};
    msg.FrameId = 1;
    msg.Length = 1;
    // Writing to a shorted bus is refused with its own error.
    EXPECT_EQ(LIN_Write(client, kHw2, &msg), LinErrBusShorted);

    ASSERT_EQ(lin.clearBus(kHw2), LinErrOk);
    ASSERT_EQ(LIN_GetStatus(kHw2, &status), LinErrOk);
    // Clearing the short on an initialised channel returns it to active, unlike a channel that was
    // never initialised.
    EXPECT_EQ(status.BusState, LinBusActive);
    EXPECT_EQ(LIN_Write(client, kHw2, &msg), LinErrOk);

    // Status frames told the client about each change, in order.
    std::vector<uint8_t> states;
    TLinRcvMsg received{};
    // Keeps only bus-state entries and skips the data frames the successful write produced.
    while (LIN_Read(client, &received) == LinErrOk) {
        if (received.Type == LinMsgBusState) {
            states.push_back(received.BusState);
        }
    }
    // Expects the state from initialising, then the short, then the clear, each reported once and
    // in order.
    EXPECT_EQ(states, (std::vector<uint8_t>{LinBusActive, LinBusShortGround, LinBusActive}));
}

TEST_F(LinApiTest, StatusFramesOptionCanBeSwitched) {
    const TClientHandle client = registerClient("opts");
    // Status frames are off for a new client.
    EXPECT_EQ(clientCounter(client, ClientParamStatusFrames), 0u);
    ASSERT_EQ(LIN_SetClientParam(client, ClientParamStatusFrames, 1), LinErrOk);
    EXPECT_EQ(clientCounter(client, ClientParamStatusFrames), 1u);
    ASSERT_EQ(LIN_SetClientParam(client, ClientParamStatusFrames, 0), LinErrOk);
    EXPECT_EQ(clientCounter(client, ClientParamStatusFrames), 0u);
    // Only 0 and 1 are accepted for this option.
    EXPECT_EQ(LIN_SetClientParam(client, ClientParamStatusFrames, 7), LinErrIllegalParameter);
    // The name can only be read, so setting it is refused.
    EXPECT_EQ(LIN_SetClientParam(client, ClientParamName, 1), LinErrIllegalParameter);
    // Client handle 0 must be refused. The test only checks for an error, not for which one.
    EXPECT_NE(LIN_SetClientParam(0, ClientParamStatusFrames, 1), LinErrOk);
}

// ---- Misbehaving peers ----

using RawConnection = vorn::test::RawSocket;

// Builds a bare message header, a 32-bit length, a 16-bit protocol version and a 16-bit operation,
// written by PayloadWriter with no payload after it. This lets a test claim any length or version
// without sending the bytes.
std::vector<uint8_t> header(uint32_t length, uint16_t version, uint16_t op) {
    std::vector<uint8_t> bytes;
    vorn::wire::PayloadWriter w(bytes);
    w.u32(length);
    w.u16(version);
    w.u16(op);
    return bytes;
}

TEST_F(LinApiTest, MalformedMessagesCloseOnlyTheirOwnConnection) {
    // Constant traffic on channel 1 shows at the end that the manager kept relaying frames through
    // all the bad connections.
    const pid_t traffic =
        lin.startClient({"--name", "busy", "--connect", "1", "--master", "--send-rate", "50"});
    // A client on the library's own connection that must survive every case.
    const TClientHandle bystander = registerClient("bystander");
    ASSERT_EQ(LIN_ConnectClient(bystander, kHw1), LinErrOk);
    ASSERT_TRUE(ManagerFixture::waitUntil([] { return findClientNamed("busy").has_value(); }));

    using vorn::wire::encodeMessage;
    // Converts an operation to its 16-bit wire code.
    const auto op = [](vorn::wire::Op o) { return static_cast<uint16_t>(o); };
    // Each case is bytes the manager must reject: a foreign version, a length above the maximum or
    // at 2^32-1, an unknown operation, a payload too short or too long for its operation, or a
    // text whose stated length runs past the message.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"wrong version", header(0, 99, op(vorn::wire::Op::GetVersion))},
        {"oversized length",
         header(vorn::wire::kMaxPayload + 1, 1, op(vorn::wire::Op::GetVersion))},
        {"huge length", header(0xFFFFFFFF, 1, op(vorn::wire::Op::GetVersion))},
        {"unknown operation", encodeMessage(999, {})},
        {"short payload", encodeMessage(op(vorn::wire::Op::GetStatus), {1})},
        {"trailing bytes", encodeMessage(op(vorn::wire::Op::GetVersion), {1, 2, 3})},
        {"text longer than its message",
         encodeMessage(op(vorn::wire::Op::RegisterClient), {200, 0, 'x'})},
    };
    for (const auto& [what, bytes] : cases) {
        // A fresh raw connection per case, because each case must end with the manager closing it.
        RawConnection raw(lin.socketPath());
        ASSERT_TRUE(raw.connected()) << what;
        // A client registered over the connection goes with it.
        std::vector<uint8_t> request;
        // Writes a RegisterClient request by hand, with name "raw" and window 0, so that closing
        // the connection can be seen to remove the client.
        vorn::wire::PayloadWriter w(request);
        w.text("raw");
        w.u64(0);
        raw.send(encodeMessage(op(vorn::wire::Op::RegisterClient), request));
        // Waits until the registration has been processed before the bad bytes are sent.
        ASSERT_TRUE(ManagerFixture::waitUntil([] { return findClientNamed("raw").has_value(); }))
            << what;
        raw.send(bytes);
        // The manager must close the connection in answer to the bad bytes.
        EXPECT_TRUE(raw.closedByPeer()) << what;
        // The client registered over that connection must disappear with it.
        EXPECT_TRUE(ManagerFixture::waitUntil([] { return !findClientNamed("raw").has_value(); }))
            << what;

        TLinVersion version{};
        // The library's own connection and its bystander client must be unaffected by every case.
        EXPECT_EQ(LIN_GetVersion(&version), LinErrOk) << what;
        EXPECT_EQ(connectedHardware(bystander), std::vector<THwHandle>{kHw1}) << what;
    }
    // Taken after all cases, so a rise afterwards shows frames are still relayed.
    const uint32_t received = clientCounter(bystander, ClientParamReceivedMessages);
    EXPECT_TRUE(ManagerFixture::waitUntil([&] {
        return clientCounter(bystander, ClientParamReceivedMessages) > received;
    })) << "traffic keeps flowing";
    lin.stopClient(traffic);
}

// A peer that does not take its answers (stopped, swapped out) is paused, not
// dropped: others are served meanwhile, and once it reads it gets every answer.
TEST_F(LinApiTest, PeerThatStopsReadingIsPausedAndLosesNoAnswer) {
    RawConnection raw(lin.socketPath());
    ASSERT_TRUE(raw.connected());
    const auto one =
        vorn::wire::encodeMessage(static_cast<uint16_t>(vorn::wire::Op::GetVersion), {});
    std::vector<uint8_t> flood;
    // A 4096-request buffer is large enough that one send can fill whatever the socket will take.
    for (int i = 0; i < 4096; ++i) {
        flood.insert(flood.end(), one.begin(), one.end());
    }
    // Send until neither the manager nor the socket takes more.
    size_t sent = 0;
    int refusals = 0;
    // Keeps sending without blocking. Any accepted byte resets the count of refusals, so the loop
    // ends only after 20 refusals in a row, about 400 ms of sleeps, with the manager not taking
    // anything more.
    while (refusals < 20) {
        const ssize_t n = ::send(raw.fd(), flood.data(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            refusals = 0;
            continue;
        }
        // Only would-block is expected. Any other error means the connection broke.
        ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
        ++refusals;
        TLinVersion version{};
        // While the raw peer is stuck, the library's own requests must still be answered.
        ASSERT_EQ(LIN_GetVersion(&version), LinErrOk) << "others are still served";
        std::this_thread::sleep_for(20ms);
    }
    TClientHandle other = 0;
    EXPECT_EQ(LIN_RegisterClient("other", 0, &other), LinErrOk) << "others are still served";

    // Now it reads: one answer of 20 bytes for each whole request, the cut one completed.
    const size_t cut = sent % one.size();
    // Sends the rest of the cut request from a second thread, so the main thread can read answers
    // while the write is in progress.
    std::thread completion([&] {
        if (cut != 0) {
            raw.send(std::vector<uint8_t>(one.begin() + static_cast<ptrdiff_t>(cut), one.end()));
        }
    });
    // Rounds up, so a request that was cut is counted once it has been completed.
    const size_t requests = (sent + one.size() - 1) / one.size();
    // Each answer is 20 bytes.
    std::vector<uint8_t> answers(requests * 20);
    const bool received = raw.receive(answers.data(), answers.size());
    completion.join();
    ASSERT_TRUE(received) << lin.managerLog();
    for (size_t i = 0; i < requests; ++i) {
        uint32_t result = 1;
        // The result code sits right after the header in each answer, and every answer must report
        // success.
        std::memcpy(&result, answers.data() + i * 20 + vorn::wire::kHeaderSize, sizeof result);
        ASSERT_EQ(result, uint32_t(LinErrOk)) << "answer " << i;
    }
    // The manager must not have closed the raw connection at any point.
    EXPECT_EQ(lin.managerLog().find("closing connection"), std::string::npos) << lin.managerLog();
}

TEST(LinApiLimitsTest, ManagerOutOfDescriptorsKeepsServingAndRecovers) {
    ManagerFixture lin;
    // A descriptor limit the manager cannot raise: a handful of connections.
    lin.limitManagerDescriptors(32);
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();

    {
        std::vector<std::unique_ptr<RawConnection>> hogs;
        // 24 raw connections, more than the manager has descriptors left for.
        for (int i = 0; i < 24; ++i) {
            hogs.push_back(std::make_unique<RawConnection>(lin.socketPath()));
        }
        // The connections beyond what it can hold are refused with an answer.
        EXPECT_TRUE(ManagerFixture::waitUntil([&] {
            return lin.managerLog().find("descriptors in all already") != std::string::npos;
        })) << lin.managerLog();
        TLinVersion version{};
        // The library's connection, which already existed, must still be served.
        EXPECT_EQ(LIN_GetVersion(&version), LinErrOk) << "an established connection is served";
    }
    // Once the others are gone, new connections are accepted again.
    const pid_t client = lin.startClient({"--name", "late"});
    EXPECT_TRUE(ManagerFixture::waitUntil([] { return findClientNamed("late").has_value(); }))
        << lin.managerLog();
    lin.stopClient(client);
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

TEST_F(LinApiTest, ConnectionFromAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user (uid 65534)";
    }
    // Open the folder and socket to everyone, so only the manager's peer
    // credential check stands between the other user and the service.
    ASSERT_EQ(::chmod(lin.directory().c_str(), 0755), 0);
    // The socket is opened to everyone as well, so the only check that can refuse the other user
    // is the manager's own check of the peer's identity.
    ASSERT_EQ(::chmod(lin.socketPath().c_str(), 0666), 0);
    const std::string path = lin.socketPath();
    const pid_t child = ::fork();
    if (child == 0) {
        // setgid comes first because after setuid the process no longer has the privilege to
        // change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        RawConnection raw(path);
        if (!raw.connected()) {
            ::_exit(4);
        }
        raw.send(vorn::wire::encodeMessage(static_cast<uint16_t>(vorn::wire::Op::GetVersion), {}));
        ::_exit(raw.closedByPeer() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: setuid failed, 4: connect failed, 5: was served";
    // The manager must log the refusal with the peer's uid.
    EXPECT_NE(lin.managerLog().find("refused a connection from uid 65534"), std::string::npos);
}

TEST(LinApiServiceTest, ServiceRunByAnotherUserIsNotTrusted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to listen as another user (uid 65534)";
    }
    ManagerFixture lin; // only for the private folder and VORN_MANAGER_SOCKET
    // Lets uid 65534 create its socket in the fixture's folder.
    ASSERT_EQ(::chmod(lin.directory().c_str(), 0777), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t impostor = ::fork();
    if (impostor == 0) {
        // A listener of another user that would answer anything.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field size, so the zero-initialised last byte
        // keeps the path terminated.
        std::strncpy(address.sun_path, lin.socketPath().c_str(), sizeof address.sun_path - 1);
        ::umask(0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0) {
            ::_exit(4);
        }
        (void)!::write(ready[1], "x", 1);
        while (true) {
            const int peer = ::accept(fd, nullptr, nullptr);
            // Answers every connection with a reply shaped like a GetVersion answer with a 12-byte
            // zero payload, without reading the request.
            const auto answer = vorn::wire::encodeMessage(
                static_cast<uint16_t>(vorn::wire::Op::GetVersion), std::vector<uint8_t>(12, 0));
            (void)!::write(peer, answer.data(), answer.size());
        }
    }
    char byte = 0;
    // Blocks until the impostor writes its byte.
    const bool started = ::read(ready[0], &byte, 1) == 1;
    EXPECT_TRUE(started) << "impostor did not start";
    TLinVersion version{};
    if (started) {
        // The library must refuse the answering socket because another user owns it, and report
        // the service as unavailable.
        EXPECT_EQ(LIN_GetVersion(&version), LinErrServiceUnavailable);
    }
    ::kill(impostor, SIGKILL);
    ::waitpid(impostor, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
