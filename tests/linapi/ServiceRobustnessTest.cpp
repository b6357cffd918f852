// The manager and vorn-client under misuse, through real processes: requests
// followed by a malformed message, more channels than hardware handles, and
// names made of control characters.
#include "ManagerFixture.h"
#include "RawSocket.h"

#include "linapi/Protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vorn::test::ManagerFixture;
namespace wire = vorn::wire;

uint16_t op(wire::Op o) {
    return static_cast<uint16_t>(o);
}

// The next answer's operation code and result; false at the end of the stream.
bool nextAnswer(vorn::test::RawSocket& raw, uint16_t* code, uint32_t* result) {
    uint8_t header[wire::kHeaderSize];
    if (!raw.receive(header, sizeof header)) {
        return false;
    }
    uint32_t length = 0;
    std::memcpy(&length, header, 4);
    std::memcpy(code, header + 6, 2);
    std::vector<uint8_t> payload(length);
    if (length < 4 || !raw.receive(payload.data(), length)) {
        return false;
    }
    std::memcpy(result, payload.data(), 4);
    return true;
}

std::vector<uint8_t> registerRequest(const std::string& name) {
    std::vector<uint8_t> payload;
    wire::PayloadWriter w(payload);
    w.text(name);
    w.u64(0);
    return wire::encodeMessage(op(wire::Op::RegisterClient), payload);
}

bool clientNamed(const std::string& wanted) {
    for (unsigned h = 1; h <= 255; ++h) {
        char name[49] = {};
        if (LIN_GetClientParam(TClientHandle(h), ClientParamName, name, sizeof name) == LinErrOk &&
            wanted == name) {
            return true;
        }
    }
    return false;
}

TEST(ServiceRobustnessTest, RequestsBeforeAMalformedMessageAreAnsweredBeforeTheClose) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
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
        vorn::test::RawSocket raw(lin.socketPath());
        ASSERT_TRUE(raw.connected());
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
        EXPECT_TRUE(raw.closedByPeer());
        EXPECT_TRUE(ManagerFixture::waitUntil([] { return !clientNamed("early"); }));
    }
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

TEST(ServiceRobustnessTest, HardwareHandlesStayWithinWhatMonitorsScanAndStateListsThemAll) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    for (int device = 10; device < 41; ++device) { // 4 default channels + 31 x 8
        ASSERT_EQ(lin.plugDevice(device, 1, 8), LinErrOk) << device;
    }
    ASSERT_EQ(lin.plugDevice(50, 1, 3), LinErrOk);
    EXPECT_EQ(lin.plugDevice(51, 1, 1), LinErrNoFreeHardware);

    const pid_t plug = lin.startClient({"--plug", "52:1:1"});
    EXPECT_NE(lin.waitForClientExit(plug), 0);
    EXPECT_NE(lin.clientLog(plug).find("no free hardware handle"), std::string::npos)
        << lin.clientLog(plug);

    const pid_t state = lin.startClient({"--state"});
    ASSERT_EQ(lin.waitForClientExit(state), 0);
    const std::string report = lin.clientLog(state);
    size_t listed = 0;
    for (size_t at = report.find("hardware "); at != std::string::npos;
         at = report.find("\nhardware ", at + 1)) {
        ++listed;
    }
    EXPECT_EQ(listed, 255u);
    EXPECT_NE(report.find("hardware 255: "), std::string::npos);
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

TEST(ServiceRobustnessTest, NamesReachTheLogAndTheTerminalEscaped) {
    ManagerFixture lin;
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    const std::string forged = "evil\n00:00:00.000 vorn-manager: forged\x1b[2J\xE2\x80\xAE";
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient(forged.c_str(), 0, &client), LinErrOk);
    ASSERT_EQ(lin.plugDevice(9, 1, 1, "dev\x1b]0;title\x07"), LinErrOk);

    const pid_t state = lin.startClient({"--state"});
    ASSERT_EQ(lin.waitForClientExit(state), 0);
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
