#include "WireScenarios.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace vorn::test {

WireBench::Seen WireBench::drain() const {
    Seen seen;
    TLinRcvMsg msg{};
    while (LIN_Read(watcher.Handle(), &msg) == LinErrOk) {
        if (msg.Type == LinMsgStandard) {
            seen.frames.push_back(msg);
        } else if (msg.Type == LinMsgError) {
            seen.errors.push_back(msg.ErrorCode);
        }
    }
    return seen;
}

WireBench::Seen WireBench::readUntil(const std::function<bool(const Seen&)>& done) const {
    Seen all;
    ManagerFixture::waitUntil([&] {
        const Seen more = drain();
        all.frames.insert(all.frames.end(), more.frames.begin(), more.frames.end());
        all.errors.insert(all.errors.end(), more.errors.begin(), more.errors.end());
        return done(all);
    });
    return all;
}

void WireBench::becomeSlaveAnswering0x30() {
    ASSERT_EQ(LIN_ResetHardware(master.Handle(), kHw), LinErrOk);
    ASSERT_EQ(LIN_InitializeHardware(master.Handle(), kHw, LinModeSlave, 19200), LinErrOk);
    const TLinMsg response{0x30, 1, {}, {0x0F}};
    ASSERT_EQ(LIN_SetResponse(master.Handle(), kHw, &response), LinErrOk);
}

namespace {

size_t count(const std::vector<uint16_t>& errors, uint16_t error) {
    return size_t(std::count(errors.begin(), errors.end(), error));
}

uint32_t errorCounter(uint16_t error) {
    uint32_t counts[LIN_BUS_ERROR_KINDS] = {};
    LIN_GetHardwareParam(WireBench::kHw, HwParamErrorCounters, counts, sizeof counts);
    return counts[error - 1];
}

// An answer whose checksum is 0x00 ends a frame; the next header's break is a
// break, not the rest of a dominant stretch: every header is answered and the
// bus is never shorted. The same after a foreign frame ending in 0x00 and
// after a lone break.
void answersEndingInZero(WireBench& bench) {
    bench.becomeSlaveAnswering0x30();
    LinNodeProcess& node = *bench.node;
    const std::string answered = "frame 0x30 [1] 0F ok";
    for (const char* before : {"", "publish 0x31 4E", "raw 00"}) { // 0x31 4E: checksum 0x00
        SCOPED_TRACE(before);
        if (*before) {
            node.command(before);
        }
        for (int header = 0; header < 2; ++header) {
            usleep(50'000);
            node.command("header 0x30");
            EXPECT_TRUE(node.waitForOutput(answered)) << node.output();
        }
    }
    const auto seen = bench.readUntil([](const auto& s) { return s.frames.size() >= 7; });
    EXPECT_EQ(seen.frames.size(), 7u) << "six answers and the foreign frame";
    // The lone break is a header cut short when the next break comes later
    // than the latency allowance; else the two are one long break.
    EXPECT_EQ(count(seen.errors, LinBusErrShorted), 0u);
    EXPECT_LE(seen.errors.size(), 1u);
    EXPECT_EQ(count(seen.errors, LinBusErrFraming), seen.errors.size());
}

// A break cuts the frame before it short: that frame is an error, and the
// header after the break is answered.
void breakInTheMiddleOfAFrame(WireBench& bench) {
    bench.becomeSlaveAnswering0x30();
    bench.node->command("raw 00556A0102"); // 0x2A with two of its bytes
    bench.node->command("raw 0055F0");     // 0x30's header
    EXPECT_TRUE(bench.node->waitForOutput("frame 0x30 [1] 0F ok")) << bench.node->output();
    const auto seen = bench.readUntil([](const auto& s) { return !s.frames.empty(); });
    ASSERT_EQ(seen.errors, std::vector<uint16_t>{LinBusErrChecksum});
    ASSERT_EQ(seen.frames.size(), 1u);
    EXPECT_EQ(seen.frames[0].FrameId, 0x30);
}

// An adapter that passes nothing on for 40 ms (a USB hiccup) while a
// schedule runs: one error for the frame whose echo came late, no short, and
// the schedule goes on at once.
void lateEcho(WireBench& bench) {
    TLinScheduleEntry slot{};
    slot.Frame = {0x10, 8, {}, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(LIN_SetScheduleEx(bench.master.Handle(), WireBench::kHw, &slot, 1), LinErrOk);
    usleep(300'000);
    bench.node->command("hiccup 40");
    ASSERT_TRUE(bench.node->waitForOutput("hiccup 40"));
    usleep(1'500'000);
    ASSERT_EQ(LIN_SetScheduleEx(bench.master.Handle(), WireBench::kHw, nullptr, 0), LinErrOk);
    const auto seen = bench.drain();
    EXPECT_EQ(seen.errors, std::vector<uint16_t>{LinBusErrBit});
    EXPECT_EQ(errorCounter(LinBusErrShorted), 0u);
    // 1.8 s of 9 ms slots, less what the stall took: far more than a bus
    // silent for a second would carry.
    EXPECT_GT(seen.frames.size(), 150u);
}

// Written frames leave no faster than the bus carries them, whatever the port
// takes: here a far side that gives every echo back at once.
void writtenFramesTakeTheirBitTime(WireBench& bench) {
    std::vector<TLinMsg> frames(40, TLinMsg{0x10, 8, {}, {1, 2, 3, 4, 5, 6, 7, 8}});
    uint16_t written = 0;
    ASSERT_EQ(LIN_WriteFrames(bench.master.Handle(), WireBench::kHw, frames.data(),
                              uint16_t(frames.size()), &written),
              LinErrOk);
    const auto seen = bench.readUntil([](const auto& s) { return s.frames.size() >= 40; });
    ASSERT_EQ(seen.frames.size(), 40u);
    // 124 bit times a frame at 19200 bit/s; the first may end as soon as it starts.
    const uint64_t nominalUs = 124 * 1'000'000 / 19200;
    EXPECT_GE(seen.frames.back().TimeStamp - seen.frames.front().TimeStamp, 38 * nominalUs);
}

// Break, sync and protected ID go out together: an adapter latency lengthens
// the frame, not the header. The node says how long each header held its wire.
void headerDoesNotWaitForTheEcho(WireBench& bench) {
    const TLinMsg frame{0x10, 2, {}, {1, 2}};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(LIN_Write(bench.master.Handle(), WireBench::kHw, &frame), LinErrOk);
    }
    bench.readUntil([](const auto& s) { return s.frames.size() >= 5; });
    std::istringstream lines(bench.node->output());
    int headers = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("header time ", 0) == 0) {
            ++headers;
            // 34 bit times are 1.8 ms; waiting for a 30 ms echo would show.
            EXPECT_LT(std::atoi(line.c_str() + 12), 10'000) << line;
        }
    }
    EXPECT_EQ(headers, 5);
}

// The standard's lengths, with the API's error; a wake-up pulse within
// 250 us to 5 ms at the slowest and a usual bit rate.
void lengthsAndWakeUp(WireBench& bench) {
    const TClientHandle master = bench.master.Handle();
    const struct {
        TLinMsg frame;
        TLinError expected;
    } writes[] = {{{0x10, 0, {}, {}}, LinErrIllegalParameter},
                  {{0x3C, 2, {}, {1, 2}}, LinErrIllegalParameter},
                  {{0x3D, 7, {}, {}}, LinErrIllegalParameter},
                  {{0x10, 1, {}, {1}}, LinErrOk}};
    for (const auto& w : writes) {
        EXPECT_EQ(LIN_Write(master, WireBench::kHw, &w.frame), w.expected)
            << int(w.frame.FrameId) << " with " << int(w.frame.Length);
        EXPECT_EQ(LIN_SetResponse(master, WireBench::kHw, &w.frame), w.expected);
    }
    EXPECT_EQ(LIN_RequestFrame(master, WireBench::kHw, 0x3D, 2), LinErrIllegalParameter);
    EXPECT_EQ(LIN_RequestFrame(master, WireBench::kHw, 0x3D, 0), LinErrOk);
    if (!bench.node) {
        return;
    }
    for (uint16_t rate : {uint16_t(1000), uint16_t(19200)}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(LIN_ResetHardware(master, WireBench::kHw), LinErrOk);
        ASSERT_EQ(LIN_InitializeHardware(master, WireBench::kHw, LinModeMaster, rate), LinErrOk);
        const TLinMsg sleep{0x3C, 8, {}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
        const TLinMsg wake{0x10, 1, {}, {1}};
        ASSERT_EQ(LIN_Write(master, WireBench::kHw, &sleep), LinErrOk);
        ASSERT_TRUE(bench.node->waitForOutput("frame 0x3C [8] 00 FF")) << bench.node->output();
        ASSERT_EQ(LIN_Write(master, WireBench::kHw, &wake), LinErrOk);
        ASSERT_TRUE(bench.node->waitForOutput("wake-up pulse")) << bench.node->output();
    }
    EXPECT_EQ(bench.node->output().find("bad wake-up"), std::string::npos) << bench.node->output();
}

// A pseudo-terminal whose controlling process is a session of its own: what a
// shell's terminal is. The process ends with the object.
class SomeonesTerminal {
public:
    SomeonesTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            return;
        }
        m_path = ::ptsname(m_master);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setsid();
            const int fd = ::open(m_path.c_str(), O_RDWR); // becomes its controlling terminal
            ::pause();
            ::_exit(fd >= 0 ? 0 : 1);
        }
    }
    ~SomeonesTerminal() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    const std::string& path() const { return m_path; }
    bool canonical() const {
        termios settings{};
        return ::tcgetattr(m_master, &settings) == 0 && (settings.c_lflag & ICANON);
    }

private:
    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_path;
};

// After a hang-up the port's path may lead to something else: it is opened
// only when it is the same kind of device and no program's terminal.
void reopenOnlyTheSameKindOfDevice(WireBench& bench) {
    LinNodeProcess& node = *bench.node;
    node.command("hangup");
    ASSERT_TRUE(node.waitForOutput("hung up"));
    const auto plugged = [] {
        int32_t count = -1;
        THwHandle handles[8] = {};
        return LIN_GetAvailableHardware(handles, sizeof handles, &count) == LinErrOk && count == 1;
    };
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return !plugged(); }));

    SomeonesTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    usleep(100'000); // the child has taken its terminal
    const struct {
        const char* what;
        std::string target;
        const char* logged;
    } impostors[] = {{"a device that is no terminal", "/dev/null", "not the same kind of device"},
                     {"another program's terminal", terminal.path(), "is the terminal of process"}};
    for (const auto& impostor : impostors) {
        SCOPED_TRACE(impostor.what);
        std::filesystem::remove(node.link());
        std::filesystem::create_symlink(impostor.target, node.link());
        EXPECT_TRUE(ManagerFixture::waitUntil(
            [&] { return bench.lin.managerLog().find(impostor.logged) != std::string::npos; }))
            << bench.lin.managerLog();
        EXPECT_FALSE(plugged());
    }
    EXPECT_TRUE(terminal.canonical()) << "the terminal was left as it was";
    std::filesystem::remove(node.link());
    node.command("replug");
    EXPECT_TRUE(ManagerFixture::waitUntil(plugged)) << bench.lin.managerLog();
}

} // namespace

const std::vector<WireScenario> kWireScenarios = {
    {"AnswersEndingInZero", false, {}, 1000, answersEndingInZero},
    {"BreakInTheMiddleOfAFrame", false, {}, 1000, breakInTheMiddleOfAFrame},
    {"LateEcho", false, {}, 20, lateEcho},
    {"WrittenFramesTakeTheirBitTime", true, {"--no-timing"}, 1000, writtenFramesTakeTheirBitTime},
    {"HeaderDoesNotWaitForTheEcho", false, {"--latency-ms", "30", "--report-header-times"}, 1000,
     headerDoesNotWaitForTheEcho},
    {"LengthsAndWakeUp", true, {}, 1000, lengthsAndWakeUp},
    {"ReopenOnlyTheSameKindOfDevice", false, {}, 1000, reopenOnlyTheSameKindOfDevice},
};

} // namespace vorn::test
