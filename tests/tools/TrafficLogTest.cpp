// The traffic log: lines in the form candump -l writes (the can-utils tools reading them whole
// is client_scripting.py's part), every message read back as written, bad lines refused with
// their number, and the recorder's ordering and stamping.
#include "tools/TrafficLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vorn {
namespace {

TLinRcvMsg frame(THwHandle hw, uint64_t timeUs, uint8_t id, std::vector<uint8_t> data) {
    TLinRcvMsg m{};
    m.Type = LinMsgStandard;
    m.HwHandle = hw;
    m.TimeStamp = timeUs;
    m.FrameId = id;
    m.Length = uint8_t(data.size());
    std::copy(data.begin(), data.end(), m.Data);
    return m;
}

TLinRcvMsg state(THwHandle hw, uint64_t timeUs, uint8_t busState) {
    TLinRcvMsg m{};
    m.Type = LinMsgBusState;
    m.HwHandle = hw;
    m.TimeStamp = timeUs;
    m.BusState = busState;
    return m;
}

TLinRcvMsg error(THwHandle hw, uint64_t timeUs, uint16_t kind, uint8_t id) {
    TLinRcvMsg m{};
    m.Type = LinMsgError;
    m.HwHandle = hw;
    m.TimeStamp = timeUs;
    m.ErrorCode = kind;
    m.FrameId = id;
    m.BusState = LinBusActive;
    return m;
}

// The exact text: a standard ID of three digits, an error frame's eight-digit ID with
// CAN_ERR_FLAG and always eight data bytes, as candump -l prints them.
TEST(TrafficLogFormat, LinesHaveTheFormCandumpWrites) {
    const struct {
        TLinRcvMsg msg;
        const char* line;
    } cases[] = {
        {frame(1, 1765651200250104, 0x21, {0x01, 0x02, 0xA0, 0xFF}),
         "(1765651200.250104) lin1 021#0102A0FF"},
        {frame(12, 5, 0x3F, {}), "(0000000000.000005) lin12 03F#"},
        {state(1, 1765651200250104, LinBusActive),
         "(1765651200.250104) lin1 20000004#0040000000820000"},
        {state(2, 7000000, LinBusSleep), "(0000000007.000000) lin2 20000004#0000000000830000"},
        {state(2, 7000000, LinBusShortGround),
         "(0000000007.000000) lin2 20000044#0000000000860000"},
        {error(1, 1765651200300112, LinBusErrChecksum, 0x10),
         "(1765651200.300112) lin1 20000008#0000000800900000"},
        {error(1, 1, LinBusErrNoResponse, 0x22), "(0000000000.000001) lin1 20000020#0000000000A20000"},
        {error(1, 1, LinBusErrShorted, 0), "(0000000000.000001) lin1 20000040#0000000000800000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLogLine(c.msg, c.msg.TimeStamp), c.line);
    }
}

// Every kind of message comes back as it was written: the frame, each bus state, each error
// kind with its frame ID; an error takes the bus state of the state line before it.
TEST(TrafficLogRead, EveryMessageReadsBackAsWritten) {
    std::vector<TLinRcvMsg> written = {frame(1, 1000, 0x21, {1, 2, 3, 4, 5, 6, 7, 8}),
                                       frame(1, 2000, 0x00, {})};
    for (const uint8_t s : {LinBusNotInitialized, LinBusAutoBaudRate, LinBusActive, LinBusSleep,
                            LinBusShortGround}) {
        written.push_back(state(2, 3000 + s, s));
    }
    written.push_back(state(3, 4000, LinBusActive));
    for (uint16_t kind = 1; kind <= LIN_BUS_ERROR_KINDS; ++kind) {
        written.push_back(error(3, 5000 + kind, kind, uint8_t(10 + kind)));
    }
    std::string text = "# a comment, as can-utils skips it\n\n";
    for (const TLinRcvMsg& m : written) {
        text += formatLogLine(m, m.TimeStamp) + "\n";
    }
    std::vector<LogEntry> read;
    std::string why;
    ASSERT_TRUE(parseLog(text, &read, &why)) << why;
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const TLinRcvMsg &a = read[i].message, &b = written[i];
        SCOPED_TRACE(formatLogLine(b, b.TimeStamp));
        EXPECT_EQ(read[i].interface, "lin" + std::to_string(b.HwHandle));
        EXPECT_EQ(a.HwHandle, b.HwHandle);
        EXPECT_EQ(a.TimeStamp, b.TimeStamp);
        EXPECT_EQ(a.Type, b.Type);
        if (b.Type == LinMsgStandard) {
            EXPECT_EQ(a.FrameId, b.FrameId);
            EXPECT_EQ(a.Length, b.Length);
            EXPECT_EQ(0, std::memcmp(a.Data, b.Data, b.Length));
        } else if (b.Type == LinMsgBusState) {
            EXPECT_EQ(a.BusState, b.BusState);
        } else {
            EXPECT_EQ(a.ErrorCode, b.ErrorCode);
            EXPECT_EQ(a.FrameId, b.FrameId);
            EXPECT_EQ(a.BusState, LinBusActive);
        }
    }
}

// What other SocketCAN tools write: a driver's error frames without our detail byte still
// name their LIN fault, controller notices carry none and are passed over, and the flags
// field newer candump versions append is accepted.
TEST(TrafficLogRead, LogsOfOtherToolsAreRead) {
    const std::string text = "(0000000001.000000) can0 20000004#0004000000000000\n"
                             "(0000000002.000000) can0 20000008#0000000800000000 R\n"
                             "(0000000003.000000) lin7 010#11 T\n";
    std::vector<LogEntry> read;
    std::string why;
    ASSERT_TRUE(parseLog(text, &read, &why)) << why;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].message.Type, LinMsgError);
    EXPECT_EQ(read[0].message.ErrorCode, LinBusErrChecksum);
    EXPECT_EQ(read[0].message.HwHandle, 0); // not a "linN" name: no handle of its own
    EXPECT_EQ(read[1].message.HwHandle, 7);
    EXPECT_EQ(read[1].message.Data[0], 0x11);
}

TEST(TrafficLogRead, BadLinesAreRefusedWithTheirNumber) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"(0000000001.000000) lin1 040#01\n", "line 1: expected a frame ID of 000 to 03F"},
        {"# fine\n(1.000000) lin1 010#0102\n(1.5) lin1 010#01\n", "line 3: expected a time stamp"},
        {"(0000000001.000000) lin1 010#010\n", "line 1: expected 0 to 8 data bytes"},
        {"(0000000001.000000) lin1 010#010203040506070809\n", "line 1: expected 0 to 8 data"},
        {"(0000000001.000000) lin1 010#0G\n", "line 1: expected 0 to 8 data bytes"},
        {"(0000000001.000000) lin1 010##10102\n", "line 1: a CAN FD frame"},
        {"(0000000001.000000) lin1 010#R\n", "line 1: a remote frame"},
        {"(0000000001.000000) lin1 00000010#01\n", "line 1: expected a frame ID"}, // extended
        {"(0000000001.000000) lin1 0100102\n", "line 1: expected a frame ID#DATA"},
        {"(0000000001.000000) lin1\n", "line 1: expected \"(SECONDS.MICROS) IFACE ID#DATA\""},
        {"(0000000001.000000) lin1 010#01 extra words\n", "line 1: expected \"(SECONDS"},
        {"(0000000001.000000) averyveryverylongname 010#01\n", "line 1: expected an interface"},
        {"(99999999999999999999.000000) lin1 010#01\n", "line 1: expected a time stamp"},
        {"(0000000001.000000) lin1 20000004#0000000000870000\n", "line 1: unknown bus state 7"},
    };
    for (const auto& c : cases) {
        std::vector<LogEntry> read;
        std::string why;
        EXPECT_FALSE(parseLog(c.text, &read, &why)) << c.text;
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.text << " -> " << why;
    }
}

// Writes through a memory stream and splits the lines.
class WriterFixture : public testing::Test {
protected:
    void SetUp() override { out = open_memstream(&buffer, &size); }
    void TearDown() override {
        if (out) {
            std::fclose(out);
        }
        std::free(buffer);
    }
    std::vector<std::string> lines() {
        std::fflush(out);
        std::vector<std::string> result;
        std::string text(buffer, size);
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            result.push_back(text.substr(start, end - start));
        }
        return result;
    }
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = nullptr;
};

// Two devices with target clocks of their own become one wall-clock order; with target time
// the lines keep that order and show each device's own time.
TEST_F(WriterFixture, ChannelsOfDifferentDevicesMergeInWallClockOrder) {
    for (const bool targetTime : {false, true}) {
        std::fclose(out);
        std::free(buffer);
        buffer = nullptr;
        out = open_memstream(&buffer, &size);
        TrafficLogWriter writer(out, targetTime);
        writer.setClockOffset(1, 1765651200'000000 - 5'000'000); // plugged 5 s ago
        writer.setClockOffset(3, 1765651200'000000);             // just plugged
        writer.add(frame(1, 5'020'000, 0x01, {1}));
        writer.add(frame(1, 5'040'000, 0x01, {2}));
        writer.add(frame(3, 30'000, 0x02, {3})); // wall: between the two above
        ASSERT_TRUE(writer.write(0, true));
        const auto got = lines();
        ASSERT_EQ(got.size(), 3u);
        if (targetTime) {
            EXPECT_EQ(got[1], "(0000000000.030000) lin3 002#03");
        } else {
            EXPECT_EQ(got[0], "(1765651200.020000) lin1 001#01");
            EXPECT_EQ(got[1], "(1765651200.030000) lin3 002#03");
            EXPECT_EQ(got[2], "(1765651200.040000) lin1 001#02");
        }
    }
}

// "active" noticed after the frame that caused it, whether the manager queued it before or
// after that frame, is stamped with the frame and written right after it.
TEST_F(WriterFixture, ActiveIsStampedWithTheFrameThatCausedIt) {
    TrafficLogWriter writer(out, true);
    writer.add(state(1, 1'000'000, LinBusSleep));
    writer.add(state(1, 1'196'000, LinBusActive)); // the manager noticed late
    writer.add(frame(1, 1'107'000, 0x10, {0xAA}));   // the cause, queued after it
    writer.add(frame(1, 1'132'000, 0x10, {0xBB}));
    writer.add(frame(2, 1'110'000, 0x11, {}));
    writer.add(frame(2, 1'150'000, 0x11, {}));
    writer.add(state(2, 1'180'000, LinBusActive)); // queued after its cause
    ASSERT_TRUE(writer.write(0, true));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "(0000000001.000000) lin1 20000004#0000000000830000",
                           "(0000000001.107000) lin1 010#AA",
                           "(0000000001.107000) lin1 20000004#0040000000820000",
                           "(0000000001.110000) lin2 011#",
                           "(0000000001.110000) lin2 20000004#0040000000820000",
                           "(0000000001.132000) lin1 010#BB",
                           "(0000000001.150000) lin2 011#",
                       }));
}

// Lines wait for late ones stamped before them; what is older than the hold goes out.
TEST_F(WriterFixture, LinesAreHeldForLateMessagesThenWritten) {
    TrafficLogWriter writer(out, true);
    writer.add(frame(1, 1'000'000, 0x01, {}));
    writer.add(frame(1, 2'500'000, 0x02, {}));
    ASSERT_TRUE(writer.write(2'600'000, false));
    EXPECT_EQ(lines().size(), 1u);
    writer.add(frame(1, 2'400'000, 0x03, {})); // stamped before the held line
    ASSERT_TRUE(writer.write(2'600'000, true));
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "(0000000002.400000) lin1 003#");
}

TEST(TrafficLogWriterErrors, AFullDeviceIsAWriteError) {
    FILE* full = std::fopen("/dev/full", "w");
    if (!full) {
        GTEST_SKIP() << "no /dev/full";
    }
    TrafficLogWriter writer(full, false);
    writer.add(frame(1, 1, 0x01, {}));
    errno = 0;
    EXPECT_FALSE(writer.write(0, true));
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
}

} // namespace
} // namespace vorn
