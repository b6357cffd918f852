// The manager and vorn-client under misuse, through real processes: requests
// followed by a malformed message, snapshot requests never read, more channels
// than hardware handles, and names made of control characters. A manager that
// lies is in LyingManagerTest.cpp.
#include "ManagerFixture.h"
#include "RawSocket.h"

#include "linapi/Protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using vorn::test::ManagerFixture;
namespace wire = vorn::wire;

uint16_t op(wire::Op o) {
    return static_cast<uint16_t>(o);
}

// The next answer's operation code and result; false at the end of the stream.
bool nextAnswer(vorn::test::RawSocket& raw, uint16_t* code, uint32_t* result) {
    // The header's first four bytes hold the payload length and bytes 6 and 7 the operation code,
    // both copied in host byte order; the payload's first four bytes are the result.
    uint8_t header[wire::kHeaderSize];
    if (!raw.receive(header, sizeof header)) {
        return false;
    }
    uint32_t length = 0;
    std::memcpy(&length, header, 4);
    std::memcpy(code, header + 6, 2);
    // A payload shorter than four bytes cannot hold a result, so it ends the stream just as a
    // failed receive does.
    std::vector<uint8_t> payload(length);
    if (length < 4 || !raw.receive(payload.data(), length)) {
        return false;
    }
    std::memcpy(result, payload.data(), 4);
    return true;
}

// A registration request built by hand: the name as text followed by a 64-bit zero, wrapped in a
// message with the RegisterClient code.
std::vector<uint8_t> registerRequest(const std::string& name) {
    std::vector<uint8_t> payload;
    wire::PayloadWriter w(payload);
    w.text(name);
    w.u64(0);
    return wire::encodeMessage(op(wire::Op::RegisterClient), payload);
}

// Asks the library for the name of every client handle from 1 to 255 and returns the first match,
// or 0 when none matches. The zero-filled 49-byte buffer is compared only after a successful
// query.
TClientHandle handleNamed(const std::string& wanted) {
    for (unsigned h = 1; h <= 255; ++h) {
        char name[49] = {};
        if (LIN_GetClientParam(TClientHandle(h), ClientParamName, name, sizeof name) == LinErrOk &&
            wanted == name) {
            return TClientHandle(h);
        }
    }
    return 0;
}

bool clientNamed(const std::string& wanted) {
    return handleNamed(wanted) != 0;
}

// A single send carries two sound requests followed by a bad message. Both requests must be
// answered in order before the manager closes, and the client registered on that connection must
// then go away.
TEST(ServiceRobustnessTest, RequestsBeforeAMalformedMessageAreAnsweredBeforeTheClose) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    // An all-zero header whose byte at offset 4 is set to 99.
    std::vector<uint8_t> wrongVersion(wire::kHeaderSize, 0);
    wrongVersion[4] = 99;
    const struct {
        const char* what;
        std::vector<uint8_t> bad;
    } cases[] = {
        {"malformed header", wrongVersion},
        {"malformed request", wire::encodeMessage(op(wire::Op::GetStatus), {1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a fresh connection, because the previous one has been closed by the
        // manager.
        vorn::test::RawSocket raw(lin.socketPath());
        ASSERT_TRUE(raw.connected());
        // All three messages go out in one send, so the manager finds the bad message already
        // buffered behind the good ones.
        std::vector<uint8_t> burst = registerRequest("early");
        const auto version = wire::encodeMessage(op(wire::Op::GetVersion), {});
        burst.insert(burst.end(), version.begin(), version.end());
        burst.insert(burst.end(), c.bad.begin(), c.bad.end());
        ASSERT_TRUE(raw.send(burst));

        uint16_t code = 0;
        uint32_t result = 0;
        ASSERT_TRUE(nextAnswer(raw, &code, &result)) << lin.managerLog();
        EXPECT_EQ(code, op(wire::Op::RegisterClient));
        EXPECT_EQ(result, LinErrOk);
        ASSERT_TRUE(nextAnswer(raw, &code, &result));
        EXPECT_EQ(code, op(wire::Op::GetVersion));
        EXPECT_EQ(result, LinErrOk);
        // The bad message gets no answer: after the two answers the next read finds the connection
        // closed.
        EXPECT_TRUE(raw.closedByPeer());
        // Closing the connection drops the client it registered. The wait polls because that
        // removal happens in the manager's own time.
        EXPECT_TRUE(ManagerFixture::waitUntil([] { return !clientNamed("early"); }));
    }
    // stopManager must succeed, which shows the manager survived both bad messages.
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

// Reads size bytes of answers, counting (and closing) the descriptors that come with them.
bool receiveCountingDescriptors(int fd, size_t size, int* descriptors) {
    std::vector<uint8_t> buffer(size);
    size_t got = 0;
    while (got < size) {
        iovec data{buffer.data() + got, size - got};
        alignas(cmsghdr) char control[CMSG_SPACE(16 * sizeof(int))];
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
        if (n <= 0) {
            return false;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // The number of descriptors in one control message is its data length divided by
                // sizeof(int).
                for (size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                    int received = -1;
                    // Copied out with memcpy because CMSG_DATA gives no alignment guarantee for
                    // int.
                    std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
                    ::close(received);
                    ++*descriptors;
                }
            }
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// A peer that asks for the snapshot again and again without reading would
// otherwise pile up descriptors in flight, charged to the manager, until the
// kernel refuses it every further one and every new client with it.
TEST(ServiceRobustnessTest, OneSnapshotDescriptorAtATimePerConnection) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    // Few enough that all their answers fit into the socket unread.
    constexpr int kRequests = 64;
    // Each OpenSnapshot answer is a bare header plus the 4-byte result, so 64 answers make 64 *
    // (kHeaderSize + 4) bytes.
    constexpr size_t kAnswerSize = wire::kHeaderSize + 4;
    // Sixty-four identical requests are concatenated and sent at once, and none of them is read
    // yet.
    const auto request = wire::encodeMessage(op(wire::Op::OpenSnapshot), {});
    std::vector<uint8_t> flood;
    for (int i = 0; i < kRequests; ++i) {
        flood.insert(flood.end(), request.begin(), request.end());
    }
    vorn::test::RawSocket raw(lin.socketPath());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(flood));

    // A second client, going through the library, registers and connects while the flood is still
    // unread. This shows the manager keeps serving others.
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient("bystander", 0, &client), LinErrOk);
    EXPECT_EQ(LIN_ConnectClient(client, 1), LinErrOk);

    // Every answer is there before the peer reads any.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        int waiting = 0;
        return ::ioctl(raw.fd(), FIONREAD, &waiting) == 0 &&
               size_t(waiting) >= kRequests * kAnswerSize;
    }));
    int descriptors = 0;
    // Only one of the 64 answers may have carried a descriptor.
    ASSERT_TRUE(receiveCountingDescriptors(raw.fd(), kRequests * kAnswerSize, &descriptors));
    EXPECT_EQ(descriptors, 1);
    // Once the peer has taken everything, asking again is fine (a library
    // does that after the manager hung for a while).
    ASSERT_TRUE(raw.send(request));
    descriptors = 0;
    // After everything has been read, a single new request is answered with a descriptor again.
    ASSERT_TRUE(receiveCountingDescriptors(raw.fd(), kAnswerSize, &descriptors));
    EXPECT_EQ(descriptors, 1);
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

// One process, then one user, at its limit: the next connection of either is
// told why before it closes, and everybody else is still served.
TEST(ServiceRobustnessTest, ConnectionsPerProcessAndPerUserAreLimited) {
    ManagerFixture lin;
    // The manager is started with a limit of four connections per process and six per user.
    ASSERT_TRUE(lin.startManager({"--max-user-connections", "6", "--max-process-connections", "4"}))
        << lin.managerLog();
    // This process: the library's connection and three more.
    std::vector<std::unique_ptr<vorn::test::RawSocket>> held;
    // Each socket is kept in held so that it stays open and counts toward the limits. Sending
    // GetVersion makes the manager answer, so both acceptance and refusal can be observed.
    const auto connect = [&] {
        held.push_back(std::make_unique<vorn::test::RawSocket>(lin.socketPath()));
        return held.back()->connected() &&
               held.back()->send(wire::encodeMessage(op(wire::Op::GetVersion), {}));
    };
    // Returns the next answer's (code, result), or (0, 0) when the stream has ended.
    const auto answered = [](vorn::test::RawSocket& raw) {
        uint16_t code = 0;
        uint32_t result = 0;
        return nextAnswer(raw, &code, &result) ? std::make_pair(code, result)
                                               : std::make_pair(uint16_t(0), uint32_t(0));
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(connect());
        EXPECT_EQ(answered(*held.back()), std::make_pair(op(wire::Op::GetVersion), 0u)) << i;
    }
    // This is the fifth connection of this process. Its send may fail once the manager has already
    // refused it, so a connection that was established is enough.
    ASSERT_TRUE(connect() || held.back()->connected());
    // A refusal arrives as a ConnectionRefused message carrying LinErrTooManyConnections, and then
    // the connection is closed.
    EXPECT_EQ(answered(*held.back()),
              std::make_pair(op(wire::Op::ConnectionRefused), uint32_t(LinErrTooManyConnections)));
    EXPECT_TRUE(held.back()->closedByPeer());
    // The refused socket is dropped so that it no longer sits in held.
    held.pop_back();

    // Two more processes of the same user fill its share; a third is refused.
    const pid_t first = lin.startClient({"--name", "one", "--connect", "1"});
    const pid_t second = lin.startClient({"--name", "two", "--connect", "2"});
    // Both client processes must show up as connected in the manager log before the user's share
    // counts as full.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        return lin.managerLog().find("\"two\" connected") != std::string::npos &&
               lin.managerLog().find("\"one\" connected") != std::string::npos;
    })) << lin.managerLog();
    // With this process's four connections and the two client processes, the user is at its limit
    // of six, so this --state client must fail.
    const pid_t third = lin.startClient({"--state"});
    EXPECT_NE(lin.waitForClientExit(third), 0);
    EXPECT_NE(lin.clientLog(third).find("1003"), std::string::npos) << lin.clientLog(third);

    // A connection given back is free for the next one.
    held.pop_back();
    const pid_t fourth = lin.startClient({"--state"});
    EXPECT_EQ(lin.waitForClientExit(fourth), 0) << lin.clientLog(fourth);

    const std::string log = lin.managerLog();
    // The manager log gives the reason for each kind of refusal with the count already held: 4 per
    // process and 6 per user.
    EXPECT_NE(log.find(": 4 descriptors for this process already"), std::string::npos) << log;
    EXPECT_NE(log.find(": 6 descriptors for this user already"), std::string::npos) << log;
    lin.stopClient(first);
    lin.stopClient(second);
    EXPECT_TRUE(lin.stopManager()) << log;
}

// Only the process that registered a client acts as that client; what the
// monitor does to others' clients any admitted process may do, and the log
// names the uid and pid that did it.
TEST(ServiceRobustnessTest, OnlyItsOwnerActsAsAClientAndTheMonitorsActionsAreLoggedWithWho) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    // Another process registers "owned", connects it to hardware 1 and passes --master.
    const pid_t owner = lin.startClient({"--name", "owned", "--connect", "1", "--master"});
    TClientHandle client = 0;
    // Waits until the handle can be found and hardware 1's connected-clients value starts with the
    // byte 1.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        client = handleNamed("owned");
        uint8_t clients[256] = {};
        return client != 0 &&
               LIN_GetHardwareParam(1, HwParamConnectedClients, clients, sizeof clients) ==
                   LinErrOk &&
               clients[0] == 1;
    })) << lin.managerLog();

    // A minimal frame and a one-slot schedule, used as arguments for the write and schedule calls
    // below.
    TLinMsg frame{};
    frame.FrameId = 1;
    frame.Length = 1;
    TLinRcvMsg received{};
    const TLinScheduleSlot slot{frame, 10};
    // Each call runs once, in array order, while the array is initialized. This process did not
    // register the client, so every call must return LinErrBadHandle.
    const struct {
        const char* what;
        TLinError result;
    } asTheClient[] = {
        {"connect", LIN_ConnectClient(client, 2)},
        {"disconnect", LIN_DisconnectClient(client, 1)},
        {"initialize", LIN_InitializeHardware(client, 1, LinModeSlave, 9600)},
        {"filter", LIN_SetClientFilter(client, 1, 0)},
        {"write", LIN_Write(client, 1, &frame)},
        {"schedule", LIN_SetSchedule(client, 1, &slot, 1)},
        {"read", LIN_Read(client, &received)},
    };
    for (const auto& c : asTheClient) {
        EXPECT_EQ(c.result, LinErrBadHandle) << c.what;
    }
    // The suffix the manager appends to a monitor action: this process's effective uid and its
    // pid.
    const std::string by = " by uid " + std::to_string(::geteuid()) + " pid " +
                           std::to_string(::getpid());
    // These calls also run in array order during initialization, and the kill comes last because
    // it removes the client. Each must succeed, and each must leave its line in the log.
    const struct {
        const char* what;
        TLinError result;
        std::string logged;
    } asTheMonitor[] = {
        {"status frames", LIN_SetClientParam(client, ClientParamStatusFrames, 1),
         "\"owned\" status frames on" + by},
        {"reset", LIN_ResetClient(client), "\"owned\" reset" + by},
        {"reset hardware", LIN_ResetHardware(client, 1),
         "hardware handle 1 reset through client " + std::to_string(client) + " \"owned\"" + by},
        {"kill", LIN_RemoveClient(client), "\"owned\" unregistered" + by},
    };
    // "unregistered" comes from the last action, so once it appears the earlier lines can be
    // checked.
    ASSERT_TRUE(ManagerFixture::waitUntil(
        [&] { return lin.managerLog().find("unregistered") != std::string::npos; }));
    for (const auto& c : asTheMonitor) {
        EXPECT_EQ(c.result, LinErrOk) << c.what;
        EXPECT_NE(lin.managerLog().find(c.logged), std::string::npos) << c.logged;
    }
    lin.stopClient(owner);
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

TEST(ServiceRobustnessTest, HardwareHandlesStayWithinWhatMonitorsScanAndStateListsThemAll) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    // Four default channels plus 31 devices of eight channels each make 4 + 248 = 252 handles.
    for (int device = 10; device < 41; ++device) { // 4 default channels + 31 x 8
        ASSERT_EQ(lin.plugDevice(device, 1, 8), LinErrOk) << device;
    }
    // Three more channels reach 255. A single extra channel is then refused with
    // LinErrNoFreeHardware.
    ASSERT_EQ(lin.plugDevice(50, 1, 3), LinErrOk);
    EXPECT_EQ(lin.plugDevice(51, 1, 1), LinErrNoFreeHardware);

    // A plug requested through a client process is refused as well, and the client reports it in
    // its log.
    const pid_t plug = lin.startClient({"--plug", "52:1:1"});
    EXPECT_NE(lin.waitForClientExit(plug), 0);
    EXPECT_NE(lin.clientLog(plug).find("no free hardware handle"), std::string::npos)
        << lin.clientLog(plug);

    const pid_t state = lin.startClient({"--state"});
    ASSERT_EQ(lin.waitForClientExit(state), 0);
    const std::string report = lin.clientLog(state);
    size_t listed = 0;
    // The first match may sit anywhere in the report; every later one must begin a line. Each
    // match counts one listed hardware handle.
    for (size_t at = report.find("hardware "); at != std::string::npos;
         at = report.find("\nhardware ", at + 1)) {
        ++listed;
    }
    EXPECT_EQ(listed, 255u);
    // The last handle given out is 255.
    EXPECT_NE(report.find("hardware 255: "), std::string::npos);
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

// Every event the manager logs about a client or a device shows its name
// escaped: none can forge a line or reach the terminal.
TEST(ServiceRobustnessTest, EveryLoggedEventShowsHostileNamesEscaped) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    // shown is hostile as the log must print it: quoted and escaped.
    const std::string hostile = "x\n00:00:00.000 vorn-manager: forged\x1b[2J\xE2\x80\xAE";
    const std::string shown = "\"x\\n00:00:00.000 vorn-manager: forged\\x1B[2J\\u202E\"";
    // The device name is hostile too, so the plug and unplug events test escaping as well.
    ASSERT_EQ(lin.plugDevice(9, 1, 1, hostile), LinErrOk);
    THwHandle hw = 0;
    // Device 9 gets one handle among the first eight; it is found by its device number.
    for (THwHandle h = 1; h <= 8 && hw == 0; ++h) {
        int32_t device = 0;
        if (LIN_GetHardwareParam(h, HwParamDeviceNumber, &device, sizeof device) == LinErrOk &&
            device == 9) {
            hw = h;
        }
    }
    ASSERT_NE(hw, 0);
    // Registers a client with the hostile name and runs it through connect, initialize, status
    // frames, reset, hardware reset, disconnect and unregister. Each of these steps logs an event.
    TClientHandle own = 0;
    ASSERT_EQ(LIN_RegisterClient(hostile.c_str(), 0, &own), LinErrOk);
    EXPECT_EQ(LIN_ConnectClient(own, hw), LinErrOk);
    EXPECT_EQ(LIN_InitializeHardware(own, hw, LinModeMaster, 19200), LinErrOk);
    EXPECT_EQ(LIN_SetClientParam(own, ClientParamStatusFrames, 1), LinErrOk);
    EXPECT_EQ(LIN_ResetClient(own), LinErrOk);
    EXPECT_EQ(LIN_ResetHardware(own, hw), LinErrOk);
    EXPECT_EQ(LIN_DisconnectClient(own, hw), LinErrOk);
    EXPECT_EQ(LIN_UnregisterClient(own), LinErrOk);
    // A second process registers the same name, and this process then removes that client. This
    // produces the "unregistered by uid" event.
    const pid_t other = lin.startClient({"--name", hostile, "--connect", std::to_string(hw)});
    TClientHandle killed = 0;
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return (killed = handleNamed(hostile)) != 0; }));
    EXPECT_EQ(LIN_RemoveClient(killed), LinErrOk);
    EXPECT_EQ(lin.unplugDevice(9), LinErrOk);
    lin.stopClient(other);
    EXPECT_TRUE(lin.stopManager());

    // The log is read only after the manager has stopped.
    const std::string log = lin.managerLog();
    // "unregistered" appears twice: once from this process's own unregister, and once with "by
    // uid" from the removal of the other client.
    const std::string events[] = {
        "device 9 " + shown + " channel 1 plugged",
        shown + " registered",
        shown + " connected to hardware handle",
        "bit/s by client " + std::to_string(own) + " " + shown,
        shown + " status frames on",
        shown + " reset by uid",
        "reset through client " + std::to_string(own) + " " + shown,
        shown + " disconnected from hardware handle",
        shown + " unregistered",
        shown + " unregistered by uid",
        "of device 9 " + shown + " unplugged",
    };
    for (const std::string& event : events) {
        EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
    }
    // None of the raw bytes may appear, and no line may start with the forged prefix.
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find("\xE2\x80\xAE"), std::string::npos);
    EXPECT_EQ(log.find("\n00:00:00.000 vorn-manager: forged"), std::string::npos);
}

// The same kind of name must come out escaped both in the manager log and in the --state report,
// for a client and for a device name with its own control bytes.
TEST(ServiceRobustnessTest, NamesReachTheLogAndTheTerminalEscaped) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    const std::string forged = "evil\n00:00:00.000 vorn-manager: forged\x1b[2J\xE2\x80\xAE";
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient(forged.c_str(), 0, &client), LinErrOk);
    ASSERT_EQ(lin.plugDevice(9, 1, 1, "dev\x1b]0;title\x07"), LinErrOk);

    const pid_t state = lin.startClient({"--state"});
    ASSERT_EQ(lin.waitForClientExit(state), 0);
    // Waits for the registration line, so that the manager log checked below already holds it.
    ASSERT_TRUE(ManagerFixture::waitUntil(
        [&] { return lin.managerLog().find("registered") != std::string::npos; }));
    const std::string escapedName = "evil\\n00:00:00.000 vorn-manager: forged\\x1B[2J\\u202E";
    const struct {
        const char* what;
        std::string text;
        std::string expected;
    } outputs[] = {
        {"manager log", lin.managerLog(), "\"" + escapedName + "\" registered"},
        {"--state client", lin.clientLog(state), ": \"" + escapedName + "\" tx"},
        {"--state hardware", lin.clientLog(state), "\"dev\\x1B]0;title\\x07\" type 1"},
    };
    // Each output must contain its escaped text and none of the raw control bytes or the forged
    // line start.
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.what);
        EXPECT_NE(o.text.find(o.expected), std::string::npos) << o.text;
        EXPECT_EQ(o.text.find('\x1b'), std::string::npos);
        EXPECT_EQ(o.text.find('\x07'), std::string::npos);
        EXPECT_EQ(o.text.find("\xE2\x80\xAE"), std::string::npos);
        EXPECT_EQ(o.text.find("\n00:00:00.000 vorn-manager: forged"), std::string::npos);
    }
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

} // namespace
