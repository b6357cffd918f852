// The manager's parts without processes: config file, message framing, the
// bus simulation and the registry, driven by a clock the test controls.
#include "linapi/PrintableText.h"
#include "linapi/Protocol.h"
#include "manager/ConnectionLimits.h"
#include "manager/HardwareConfig.h"
#include "manager/LinFrame.h"
#include "manager/LinRegistry.h"
#include "manager/LogThrottle.h"
#include "manager/ManagerServer.h"
#include "manager/SimulatedChannel.h"
#include "manager/WakeBatch.h"

#include <gtest/gtest.h>

#include <array>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

// ---- Config file ----

TEST(HardwareConfigTest, ReadsDevicesWithDefaultsAndComments) {
    // Two sections, the second with CRLF endings, a leading space and no spaces around '='. The
    // blank line and the '#' line must be skipped. The expectations show that a "0x" prefix is
    // read as hexadecimal, so 0x10 gives 16.
    const auto devices = parseHardwareConfig("# bench setup\n"
                                             "[device]\n"
                                             "type = 2\n"
                                             "name = Bench FD\n"
                                             "id-number = 0x10\n"
                                             "device-number = 5\n"
                                             "channels = 3\n"
                                             "\n"
                                             "[device]\r\n"
                                             "  type=7\r\n"
                                             "device-number=6\r\n"
                                             "channels=1\r\n");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].type, 2);
    EXPECT_EQ(devices[0].name, "Bench FD");
    EXPECT_EQ(devices[0].idNumber, 16);
    EXPECT_EQ(devices[0].deviceNumber, 5);
    EXPECT_EQ(devices[0].channelCount, 3);
    EXPECT_EQ(devices[1].type, 7) << "unknown types are allowed: viewers show them as unknown";
    // A section without a name key yields an empty name rather than an error.
    EXPECT_EQ(devices[1].name, "");
    // A file of comments alone yields an empty list, not a ConfigError.
    EXPECT_TRUE(parseHardwareConfig("# nothing plugged\n").empty());
}

TEST(HardwareConfigTest, RejectsInvalidFilesNamingTheLine) {
    // A complete minimal section that parses on its own. Cases built from it fail only because of
    // what is appended after it.
    const std::string device = "[device]\ntype = 1\ndevice-number = 1\nchannels = 2\n";
    // Each case names a substring that the ConfigError message must contain. Most of them check
    // the line number, which is counted from 1 over the whole text.
    const struct {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"key outside a section", "type = 1\n", "line 1"},
        {"unknown key", "[device]\ncolour = red\n", "line 2: unknown key"},
        {"not a key", "[device]\njust words\n", "line 2"},
        {"bad integer", "[device]\ntype = one\n", "line 2"},
        {"trailing junk", "[device]\ntype = 1x\n", "line 2"},
        {"key twice", "[device]\ntype = 1\ntype = 2\n", "line 3"},
        {"missing channels", "[device]\ntype = 1\ndevice-number = 1\n", "channels"},
        {"no channels", "[device]\ntype = 1\ndevice-number = 1\nchannels = 0\n", "channels"},
        {"too many channels", "[device]\ntype = 1\ndevice-number = 1\nchannels = 9\n", "channels"},
        {"negative device number", "[device]\ntype = 1\ndevice-number = -1\nchannels = 1\n",
         "device number"},
        {"name too long", device + "name = " + std::string(49, 'x') + "\n", "name"},
        {"device number twice", device + device, "line 5: device number 1"},
        {"256 channels in all",
         [] {
             std::string text;
             for (int d = 1; d <= 32; ++d) {
                 text += "[device]\ntype = 1\ndevice-number = " + std::to_string(d) +
                         "\nchannels = 8\n";
             }
             return text;
         }(),
         "line 125: more than 255 channels"},
    };
    // A case passes only by throwing ConfigError with the expected text. Returning normally is
    // recorded as a failure, and any other exception type escapes the test.
    for (const auto& c : cases) {
        try {
            parseHardwareConfig(c.text);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// Each Linux LIN driver family has its backend; the old name says which it stands for.
TEST(HardwareConfigTest, NetworkInterfacesNameTheirDriverFamily) {
    // Prepends a section header with type 3 and device number 1 but no channels key. The accepted
    // cases still expect one channel, so these backends work without an explicit count.
    const auto device = [](const std::string& lines) {
        return "[device]\ntype = 3\ndevice-number = 1\n" + lines;
    };
    // noted says whether the parsed device's note must mention that "socketcan" was read as
    // "lin-can". The kind must be LinCan in that case as well.
    const struct {
        std::string lines;
        BackendKind kind;
        bool noted;
    } accepted[] = {
        {"backend = lin-can\ninterface = lin0\n", BackendKind::LinCan, false},
        {"backend = sllin\ninterface = sllin0\n", BackendKind::Sllin, false},
        {"backend = socketcan\ninterface = can0\n", BackendKind::LinCan, true},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.lines);
        const auto devices = parseHardwareConfig(device(c.lines));
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].backend, c.kind);
        EXPECT_EQ(devices[0].channelCount, 1);
        // The note is searched as text, so only its presence is checked here, not its exact
        // wording.
        EXPECT_EQ(devices[0].note.find("read as \"lin-can\"") != std::string::npos, c.noted)
            << devices[0].note;
    }
    // The refusals: a network backend without an interface, sllin with a port key, an unknown
    // backend name, sllin with two channels, and an interface given with no backend. Each must
    // throw a message containing the given text.
    const struct {
        std::string lines;
        const char* expected;
    } refused[] = {
        {"backend = lin-can\n", "needs \"interface\""},
        {"backend = sllin\ninterface = sllin0\nport = /dev/ttyS0\n", "needs \"interface\""},
        {"backend = can\n", "simulated, serial, lin-can or sllin"},
        {"backend = sllin\ninterface = sllin0\nchannels = 2\n", "one channel"},
        {"interface = lin0\nchannels = 1\n", "need backend = serial, lin-can or sllin"},
    };
    // As above, returning normally is a failure, and only the substring of the message is
    // compared.
    for (const auto& c : refused) {
        try {
            parseHardwareConfig(device(c.lines));
            ADD_FAILURE() << c.lines << ": accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Only regular files are read: others would hang (a FIFO), read without end
// (a device) or look like an empty config (a folder).
TEST(HardwareConfigTest, OnlyRegularFilesOfABoundedSizeAreRead) {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern names the new directory after the
    // call.
    char pattern[] = "/tmp/vorn-config-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Nothing ever opens this FIFO for writing. A blocking open for reading would therefore wait
    // forever, so the loader must refuse it by its type.
    ASSERT_EQ(::mkfifo((dir + "/fifo.conf").c_str(), 0600), 0);
    {
        // One byte over kMaxConfigFileSize, all '#'. The content alone would parse as comments, so
        // only the size can make it fail.
        std::ofstream huge(dir + "/huge.conf");
        huge << std::string(kMaxConfigFileSize + 1, '#');
    }
    // Each message must begin with the path followed by ": " and contain the reason. For a missing
    // file, "No such file" is the system's text for ENOENT.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/nonexistent/vorn.conf", "No such file"},
        {"/dev/zero", "not a regular file"},
        {dir, "not a regular file"},
        {dir + "/fifo.conf", "not a regular file"},
        {dir + "/huge.conf", "larger than"},
    };
    for (const auto& c : cases) {
        try {
            loadHardwareConfig(c.path);
            ADD_FAILURE() << c.path << ": accepted";
        } catch (const ConfigError& e) {
            const std::string what = e.what();
            // rfind with start position 0 can match only at index 0, so this is a starts-with
            // test.
            EXPECT_EQ(what.rfind(c.path + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
    // Removes the directory with the FIFO and the large file. An ASSERT failing above returns
    // early and leaves it behind.
    std::filesystem::remove_all(dir);
}

// ---- Names in logs and terminals ----

TEST(PrintableTextTest, ControlsAndInvisibleCharactersBecomeEscapes) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Logger 2", "Logger 2"},
        {"Pr\xC3\xBC"
         "fstand",
         "Pr\xC3\xBC"
         "fstand"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1B[31mred\x07", "\\x1B[31mred\\x07"},
        {"say \"hi\" \\", "say \\\"hi\\\" \\\\"},
        {"\x7F", "\\x7F"},
        {"\xC2\x9B"
         "2J",
         "\\u009B2J"},
        {"abc\xE2\x80\xAE"
         "fdp.exe",
         "abc\\u202Efdp.exe"},
        {"zero\xE2\x80\x8Bwidth", "zero\\u200Bwidth"},
        {"Stra\xDF"
         "e",
         "Stra\\xDFe"},
        {"cut \xE2\x82", "cut \\xE2\\x82"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
    };
    // The printable form is compared whole, so any extra or missing escape fails the case.
    for (const auto& c : cases) {
        EXPECT_EQ(printableText(c.text), c.shown) << c.text;
    }
}

// ---- Log throttle ----

TEST(LogThrottleTest, SimilarLinesBeyondTheLimitAreSummedUpOncePerWindow) {
    std::vector<std::string> written;
    // The sink only records the lines. The level passed with each line is ignored here.
    LogThrottle log([&](LogLevel, const std::string& line) { written.push_back(line); });
    const uint64_t start = 1'000'000;
    // 200 connection lines that differ only in their numbers, 1 ms apart, and 200 client lines
    // cycling through three numbers, all at the start time. Each group counts as one kind of line.
    for (int i = 0; i < 200; ++i) {
        log.write("closing connection " + std::to_string(i) + ": peer does not take its answers",
                  start + uint64_t(i) * 1000);
        log.write("client " + std::to_string(i % 3) + " \"A\" registered", start);
    }
    // A line of a third kind passes straight through despite the two busy kinds.
    log.write("out of file descriptors", start);
    // Only kLinesPerWindow lines of each kind are written. With 200 of each and 190 later summed
    // up, ten of each were shown.
    ASSERT_EQ(written.size(), 2u * LogThrottle::kLinesPerWindow + 1);
    EXPECT_EQ(written.front(), "closing connection 0: peer does not take its answers");

    // The window is measured from the first line at start, so one microsecond short of kWindowUs
    // nothing is summed up yet.
    log.flush(start + LogThrottle::kWindowUs - 1);
    EXPECT_EQ(written.size(), 2u * LogThrottle::kLinesPerWindow + 1) << "window not over yet";
    // At exactly kWindowUs both summaries are written. Their order is not fixed, so the test looks
    // for each among the last two lines.
    log.flush(start + LogThrottle::kWindowUs);
    ASSERT_EQ(written.size(), 2u * LogThrottle::kLinesPerWindow + 3);
    const std::vector<std::string> summaries(written.end() - 2, written.end());
    // The summary carries the group's last line, number 199, followed by a separator and the count
    // of lines held back.
    EXPECT_NE(std::find(summaries.begin(), summaries.end(),
                        "closing connection 199: peer does not take its answers "
                        "\xE2\x80\xA6 repeated 190 times"),
              summaries.end());
    // The last client line was i = 199, and 199 % 3 == 1, hence "client 1" in this summary.
    EXPECT_NE(std::find(summaries.begin(), summaries.end(),
                        "client 1 \"A\" registered \xE2\x80\xA6 repeated 190 times"),
              summaries.end());

    // A new window shows lines again.
    log.write("closing connection 500: peer does not take its answers",
              start + LogThrottle::kWindowUs + 1);
    // The first line of a new window is written at once, not held for a summary.
    EXPECT_EQ(written.back(), "closing connection 500: peer does not take its answers");
}

// ---- Peer check ----

TEST(PeerCheckTest, OnlyTheSameUserOrRootMayConnect) {
    // A peer of the same uid, or uid 0, is allowed. Any other peer is refused, including an
    // ordinary user connecting to a manager that runs as root.
    const struct {
        uid_t peer, own;
        bool allowed;
    } cases[] = {
        {1000, 1000, true}, {0, 1000, true}, {65534, 1000, false}, {1000, 0, false}, {0, 0, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(isPeerAllowed(c.peer, c.own), c.allowed) << c.peer << " -> " << c.own;
    }
}

// ---- Framing ----

// A connection costs one descriptor, a wake-up or a shared queue what it holds; all count
// against the same shares.
TEST(ConnectionLimitsTest, EachShareHoldsAndWhatIsGivenBackIsFreeAgain) {
    // Trace with limits 5/3/6. Process 10 takes 1, then 2, holding 3. One more would exceed 3, and
    // the refusal names the 3 already held. Process 11 takes 1, so the user holds 4. Two more
    // would make 6 > 5, so that is refused with the 4 held. One fits, bringing the user to 5. Uid
    // 1001 takes 1, bringing the total to 6, so uid 1002 is refused.
    ConnectionLimits limits(5, 3, 6); // per user, per process, in all
    const struct {
        uid_t uid;
        pid_t pid;
        size_t count;
        const char* refusal; // empty: charged
    } steps[] = {
        {1000, 10, 1, ""},
        {1000, 10, 2, ""},
        {1000, 10, 1, "3 descriptors for this process"},
        {1000, 11, 1, ""},
        {1000, 11, 2, "4 descriptors for this user"},
        {1000, 11, 1, ""},
        {1001, 20, 1, ""},
        {1002, 30, 1, "6 descriptors in all"},
    };
    for (const auto& step : steps) {
        // A count of 1 goes through admit and larger counts through charge. Both return an empty
        // string when charged and the refusal text otherwise. A refused request charges nothing,
        // as the later single admit of process 11 shows.
        const std::string refusal = step.count == 1 ? limits.admit(step.uid, step.pid)
                                                    : limits.charge(step.uid, step.pid, step.count);
        EXPECT_EQ(refusal, step.refusal) << step.uid << " " << step.pid << " " << step.count;
    }
    // Giving back 2 of process 10 leaves user 1000 at 3 and the total at 4. A charge of 2 for a
    // new process then fits exactly: the user reaches 5 and the total reaches 6.
    limits.release(1000, 10, 2);
    EXPECT_EQ(limits.charge(1000, 13, 2), "");
    // With the total back at 6, the overall limit refuses again whoever asks.
    EXPECT_EQ(limits.admit(1002, 30), "6 descriptors in all");
}

TEST(MessageAssemblerTest, ReassemblesMessagesFromAnySplit) {
    // A message with a three-byte payload followed by one with an empty payload, concatenated into
    // one stream.
    const auto first = wire::encodeMessage(7, {1, 2, 3});
    const auto second = wire::encodeMessage(8, {});
    std::vector<uint8_t> stream(first);
    stream.insert(stream.end(), second.begin(), second.end());
    // Chunks of 1, 3 and 9 bytes cut headers and payloads at different places. The whole stream as
    // one chunk yields both messages from a single append.
    for (size_t chunk : {size_t(1), size_t(3), size_t(9), stream.size()}) {
        wire::MessageAssembler assembler;
        std::vector<wire::Message> messages;
        for (size_t i = 0; i < stream.size(); i += chunk) {
            assembler.append(stream.data() + i, std::min(chunk, stream.size() - i));
            wire::Message m;
            // After each append, every message completed so far is taken out. A message split
            // across chunks appears only after its last byte arrives.
            while (assembler.next(&m) == wire::MessageAssembler::Status::Ready) {
                messages.push_back(m);
            }
        }
        ASSERT_EQ(messages.size(), 2u) << "chunk " << chunk;
        EXPECT_EQ(messages[0].op, 7);
        EXPECT_EQ(messages[0].payload, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(messages[1].op, 8);
        EXPECT_TRUE(messages[1].payload.empty());
        // Nothing may be left in the buffer once both messages are out.
        EXPECT_EQ(assembler.buffered(), 0u);
    }
}

TEST(MessageAssemblerTest, RejectsWrongVersionAndOversizedLengthBeforeBuffering) {
    // A version 2 header, a length one over kMaxPayload, and the largest 32-bit length.
    for (const auto& [version, length] :
         {std::pair<uint16_t, uint32_t>{2, 0}, {1, wire::kMaxPayload + 1}, {1, 0xFFFFFFFFu}}) {
        // The header is written by hand in its field order: 32-bit length, 16-bit version, 16-bit
        // op.
        std::vector<uint8_t> header;
        wire::PayloadWriter w(header);
        w.u32(length);
        w.u16(version);
        w.u16(1);
        wire::MessageAssembler assembler;
        // Only the header is appended, no payload. The verdict must therefore come from the header
        // alone, not after waiting for a body that could be gigabytes.
        assembler.append(header.data(), header.size());
        wire::Message m;
        EXPECT_EQ(assembler.next(&m), wire::MessageAssembler::Status::Malformed)
            << version << "/" << length;
    }
}

// ---- Bus simulation ----

TEST(SimulatedChannelTest, FrameTimeFollowsBitRate) {
    // 8 data bytes: 34 + 90 = 124 nominal bits, +40 %: 173.6 bits.
    EXPECT_EQ(SimulatedChannel::frameDurationUs(8, 19200), 9042u);
    // With no data bytes, 34 + 10 = 44 nominal bits, times 1.4 gives 61.6 bits. At 19200 bit/s
    // that is 3208.3 µs, rounded up to 3209. The 8-byte case, 9041.7 µs, likewise rounds up to
    // 9042.
    EXPECT_EQ(SimulatedChannel::frameDurationUs(0, 19200), 3209u);
    // Halving the bit rate doubles the time: 18083.3 µs rounds up to 18084.
    EXPECT_EQ(SimulatedChannel::frameDurationUs(8, 9600), 18084u);
    // A bit rate of 0 yields 0 instead of dividing by zero.
    EXPECT_EQ(SimulatedChannel::frameDurationUs(8, 0), 0u);
}

// In the LIN protected ID, P0 (bit 6) is ID0^ID1^ID2^ID4 and P1 (bit 7) is the inverse of
// ID1^ID3^ID4^ID5. For ID 0, P1 = 1 gives 0x80. For 0x3C, P0 = 0 and P1 = 0, so it stays 0x3C.
TEST(LinFrameTest, ProtectedIdsAndChecksumsMatchTheWireFormat) {
    const struct {
        uint8_t id, pid;
    } ids[] = {{0x00, 0x80}, {0x01, 0xC1}, {0x10, 0x50}, {0x3C, 0x3C}, {0x3D, 0x7D}, {0x3F, 0xBF}};
    // Each valid PID must pass the parity check, and flipping either parity bit alone must fail
    // it.
    for (const auto& c : ids) {
        EXPECT_EQ(lin::protectedId(c.id), c.pid) << int(c.id);
        EXPECT_TRUE(lin::parityOk(c.pid));
        EXPECT_FALSE(lin::parityOk(c.pid ^ 0x40)) << "P0 flipped";
        EXPECT_FALSE(lin::parityOk(c.pid ^ 0x80)) << "P1 flipped";
    }
    const uint8_t data[] = {0x55, 0x93, 0xE5};
    // Worked sum with the carry folded back after each byte: 0x4A+0x55 = 0x9F, +0x93 = 0x132 →
    // 0x33, +0xE5 = 0x118 → 0x19. Inverted, that gives 0xE6.
    EXPECT_EQ(lin::checksum(0x4A, data, 3, true), 0xE6) << "enhanced: over PID and data";
    // Data only: 0x55+0x93 = 0xE8, +0xE5 = 0x1CD → 0xCE, and the inverse is 0x31.
    EXPECT_EQ(lin::checksum(0x4A, data, 3, false), 0x31) << "classic: over the data only";
    const uint8_t carries[] = {0xFF, 0xFF};
    // 0xFF+0xFF = 0x1FE folds to 0xFF, whose inverse is 0x00. Dropping the carry would give 0xFE
    // inverted to 0x01 instead.
    EXPECT_EQ(lin::checksum(0, carries, 2, false), 0x00) << "the carry is added back";

    // A fresh model treats IDs 0 to 59 as enhanced. The two diagnostic IDs can never be switched
    // to enhanced: setEnhanced returns false for them.
    FrameModel model;
    EXPECT_TRUE(model.enhanced(0) && model.enhanced(59));
    EXPECT_FALSE(model.enhanced(60) || model.enhanced(61)) << "diagnostic frames are classic";
    EXPECT_FALSE(model.setEnhanced(0x3C, true));
    EXPECT_FALSE(model.setEnhanced(0x3D, true));
    // Switching ID 5 to classic makes checksumOf give the data-only sum, 0x31, for the same bytes
    // as above.
    EXPECT_TRUE(model.setEnhanced(5, false));
    EXPECT_EQ(model.checksumOf(5, data, 3), 0x31);
}

// Fills only the fields the tests vary. Everything else, the backend included, keeps
// DeviceConfig's defaults.
DeviceConfig simulatedDevice(int type, int idNumber, int deviceNumber, int channels,
                             const char* name) {
    DeviceConfig device;
    device.type = type;
    device.idNumber = idNumber;
    device.deviceNumber = deviceNumber;
    device.channelCount = channels;
    device.name = name;
    return device;
}

// A registry on a clock of the test's own.
class RegistryTest : public ::testing::Test {
protected:
    // The handle the tests expect the single channel plugged in SetUp to receive.
    static constexpr THwHandle kHw = 1;
    // The clock is in microseconds.
    static constexpr uint64_t kSecond = 1'000'000;

    void SetUp() override {
        // Each test starts with one one-channel device of type 3 plugged at the test's clock time.
        ASSERT_EQ(registry.plugDevice(simulatedDevice(3, 1, 1, 1, "sim"), now), LinErrOk);
    }
    // Registers a client on the given connection and connects it to kHw. The returned handle is
    // used by the tests that follow.
    TClientHandle client(const char* name, ConnectionId connection = 1) {
        TClientHandle handle = 0;
        EXPECT_EQ(registry.registerClient(name, 0, connection, &handle), LinErrOk);
        EXPECT_EQ(registry.connectClient(handle, kHw, now), LinErrOk);
        return handle;
    }
    // Moves the clock in steps of at most 5 ms and calls advance at each step, so the simulation
    // sees the times in between. For example, runFor(12000) advances to +5000, +10000 and +12000.
    void runFor(uint64_t us) {
        const uint64_t end = now + us;
        while (now < end) {
            now = std::min(end, now + 5000);
            registry.advance(now);
        }
    }
    // Reads a 4-byte client parameter and copies it into a uint32_t in host byte order.
    uint32_t counter(TClientHandle c, uint16_t code) {
        std::vector<uint8_t> value;
        EXPECT_EQ(registry.clientParam(c, code, 4, &value), LinErrOk);
        uint32_t v = 0;
        std::memcpy(&v, value.data(), 4);
        return v;
    }
    // Only BusState is used. The status call's own result is not checked here.
    uint8_t busState() {
        TLinStatusRecord record{};
        registry.status(kHw, now, &record);
        return record.BusState;
    }
    // A slot sending an 8-byte frame with the given ID after delayMs.
    static ScheduleSlot slot(uint8_t id, uint32_t delayMs) {
        ScheduleSlot s;
        s.frame.id = id;
        s.frame.length = 8;
        s.delayMs = delayMs;
        return s;
    }

    // The clock starts at 10 s rather than 0.
    uint64_t now = 10 * kSecond;
    LinRegistry registry;
};

TEST_F(RegistryTest, ScheduleNeverOutrunsTheBitRate) {
    const TClientHandle master = client("master");
    const TClientHandle listener = client("listener");
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    // A delay of 0 lets frames follow each other as closely as the simulated bit rate allows.
    ASSERT_EQ(registry.setSchedule(master, kHw, {slot(1, 0)}, now),
              LinErrOk); // as fast as possible
    runFor(kSecond);
    // 1 000 000 / 9042 truncates to 110 frames in a second. One fewer is tolerated for a frame
    // still on the bus when the time runs out.
    const uint32_t maxFrames = kSecond / SimulatedChannel::frameDurationUs(8, 19200);
    EXPECT_LE(counter(master, ClientParamTransmittedMessages), maxFrames);
    EXPECT_GE(counter(master, ClientParamTransmittedMessages), maxFrames - 1);
    // Every frame sent reaches the other connected client, but never its own sender.
    EXPECT_EQ(counter(listener, ClientParamReceivedMessages),
              counter(master, ClientParamTransmittedMessages));
    EXPECT_EQ(counter(master, ClientParamReceivedMessages), 0u) << "no echo to the sender";
}

TEST_F(RegistryTest, ScheduleDelayIsKept) {
    const TClientHandle master = client("master");
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    ASSERT_EQ(registry.setSchedule(master, kHw, {slot(1, 20), slot(2, 30)}, now), LinErrOk);
    runFor(kSecond);
    // One cycle of 20 + 30 ms sends two frames, so a second holds 20 cycles and 40 frames, give or
    // take one at the edges.
    EXPECT_NEAR(counter(master, ClientParamTransmittedMessages), 40, 1);
}

TEST_F(RegistryTest, FiltersDecideWhichClientsReceiveAFrame) {
    const TClientHandle master = client("master");
    const TClientHandle all = client("all");
    const TClientHandle only5 = client("only 5");
    const TClientHandle none = client("none");
    // Bit n of the mask admits frame ID n. Here only ID 5 is admitted, and a mask of 0 admits
    // nothing. Clients without a filter receive every ID.
    ASSERT_EQ(registry.setClientFilter(only5, kHw, uint64_t(1) << 5), LinErrOk);
    ASSERT_EQ(registry.setClientFilter(none, kHw, 0), LinErrOk);
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    // IDs 5, 6, 5: the unfiltered client gets 3 frames, the ID-5 client gets 2, and the zero-mask
    // client gets none.
    for (uint8_t id : {uint8_t(5), uint8_t(6), uint8_t(5)}) {
        BusFrame frame;
        frame.id = id;
        frame.length = 1;
        ASSERT_EQ(registry.write(master, kHw, frame), LinErrOk);
    }
    runFor(kSecond / 10);
    EXPECT_EQ(counter(all, ClientParamReceivedMessages), 3u);
    EXPECT_EQ(counter(only5, ClientParamReceivedMessages), 2u);
    EXPECT_EQ(counter(none, ClientParamReceivedMessages), 0u);
    EXPECT_EQ(counter(master, ClientParamTransmittedMessages), 3u);

    TLinRcvMsg msg{};
    ASSERT_EQ(registry.read(only5, &msg), LinErrOk);
    EXPECT_EQ(msg.FrameId, 5);
    EXPECT_EQ(msg.HwHandle, kHw);
    // The registry stamps received frames, so a delivered frame never carries a zero time.
    EXPECT_GT(msg.TimeStamp, 0u);

    std::vector<uint8_t> mask;
    ASSERT_EQ(registry.hardwareParam(kHw, HwParamMessageFilter, 8, &mask), LinErrOk);
    uint64_t channelMask = 0;
    std::memcpy(&channelMask, mask.data(), 8);
    // master and "all" set no filter, so the union covers every ID even though the other two are
    // narrowed.
    EXPECT_EQ(channelMask, ~uint64_t(0)) << "the union of the clients' filters";
}

TEST_F(RegistryTest, ReceiveQueueIsBoundedForAClientThatNeverReads) {
    const TClientHandle master = client("master");
    const TClientHandle sleeper = client("sleeper");
    // At 20000 bit/s an 8-byte frame takes 173.6 bits, or 8680 µs, so about 115 frames a second
    // arrive for 20 s.
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 20000, now), LinErrOk);
    ASSERT_EQ(registry.setSchedule(master, kHw, {slot(1, 0)}, now), LinErrOk);
    runFor(20 * kSecond);
    // The sleeper's queue stops at its capacity while the received counter keeps growing. Frames
    // beyond the limit are counted but not stored.
    EXPECT_EQ(counter(sleeper, ClientParamReceiveQueueCount), LinRegistry::kReceiveQueueSize);
    EXPECT_GT(counter(sleeper, ClientParamReceivedMessages), LinRegistry::kReceiveQueueSize);
}

// The monitor rescans when this counter moves: every change of who is connected to what must
// move it, and frame traffic, counters and refused requests must not.
TEST_F(RegistryTest, TopologyCounterMovesWithEveryChangeOfWhoIsConnectedToWhat) {
    const TClientHandle master = client("master");
    TClientHandle other = 0;
    // On connection 2, so that removeConnection(1) in the last case leaves this client's removal
    // to its own case.
    ASSERT_EQ(registry.registerClient("other", 0, 2, &other), LinErrOk);
    DeviceConfig device{};
    device.type = 1;
    // Device number 9 differs from the device plugged in SetUp, so plugging it creates a new
    // device.
    device.deviceNumber = 9;
    device.channelCount = 1;
    const struct {
        const char* what;
        std::function<TLinError()> change;
        bool moves;
    } cases[] = {
        {"register",
         [&] {
             TClientHandle c;
             return registry.registerClient("x", 0, 3, &c);
         },
         true},
        {"connect", [&] { return registry.connectClient(other, kHw, now); }, true},
        {"connect again", [&] { return registry.connectClient(other, kHw, now); }, false},
        {"initialize",
         [&] { return registry.initializeHardware(master, kHw, LinModeMaster, 19200, now); }, true},
        {"initialize the same",
         [&] { return registry.initializeHardware(master, kHw, LinModeMaster, 19200, now); },
         false},
        {"frames",
         [&] {
             BusFrame f;
             f.length = 1;
             registry.write(master, kHw, f);
             runFor(kSecond / 10);
             return LinErrOk;
         },
         false},
        {"read",
         [&] {
             TLinRcvMsg m;
             return registry.read(other, &m);
         },
         false},
        {"reset client", [&] { return registry.resetClient(other); }, false},
        {"status frames",
         [&] { return registry.setClientParam(other, ClientParamStatusFrames, 1, now); }, false},
        {"reset hardware", [&] { return registry.resetHardware(master, kHw, now); }, true},
        {"disconnect", [&] { return registry.disconnectClient(other, kHw, now); }, true},
        {"disconnect again", [&] { return registry.disconnectClient(other, kHw, now); }, false},
        {"plug", [&] { return registry.plugDevice(device, now); }, true},
        {"plug twice", [&] { return registry.plugDevice(device, now); }, false},
        {"unplug", [&] { return registry.unplugDevice(9); }, true},
        {"unplug unknown", [&] { return registry.unplugDevice(9); }, false},
        {"unregister",
         [&] {
             ConnectionId owner;
             return registry.removeClient(other, &owner);
         },
         true},
        {"connection closes",
         [&] {
             registry.removeConnection(1);
             return LinErrOk;
         },
         true},
    };
    // The cases run in order and build on each other: "connect again" relies on "connect", and
    // "unplug unknown" relies on "unplug". Return values are ignored, so a refused request must
    // leave the counter still.
    for (const auto& c : cases) {
        const uint32_t before = registry.topologyChanges();
        c.change();
        EXPECT_EQ(registry.topologyChanges() != before, c.moves) << c.what;
    }
}

// IDs run from firstId and wrap modulo 64. The diagnostic IDs 0x3C and 0x3D get 8 bytes, every
// other ID gets 1, and data[0] holds the frame's index. For example, numberedFrames(3, 10) gives
// IDs 10, 11 and 12.
std::vector<BusFrame> numberedFrames(size_t count, uint8_t firstId = 0) {
    std::vector<BusFrame> frames(count);
    for (size_t i = 0; i < count; ++i) {
        frames[i].id = static_cast<uint8_t>((firstId + i) % 64);
        frames[i].length = frames[i].id == 0x3C || frames[i].id == 0x3D ? 8 : 1; // diagnostic: 8
        frames[i].data[0] = static_cast<uint8_t>(i);
    }
    return frames;
}

// A batch is refused whole for whatever would refuse one of its frames.
TEST_F(RegistryTest, ABatchOfWritesIsRefusedWholeForAnyFrameOrChannelFault) {
    // spoil alters either the frames or the channel's state just before the batch is written.
    struct Case {
        const char* what;
        std::function<void(std::vector<BusFrame>&, TClientHandle, THwHandle)> spoil;
        TLinError expected;
    };
    const Case cases[] = {
        {"an ID over 63 in the middle", [](auto& f, auto, auto) { f[1].id = 64; },
         LinErrIllegalParameter},
        {"a length over 8 at the end", [](auto& f, auto, auto) { f.back().length = 9; },
         LinErrIllegalParameter},
        {"a frame without data", [](auto& f, auto, auto) { f[0].length = 0; },
         LinErrIllegalParameter},
        {"a diagnostic frame of 2 bytes",
         [](auto& f, auto, auto) {
             f[0].id = 0x3C;
             f[0].length = 2;
         },
         LinErrIllegalParameter},
        {"no frames", [](auto& f, auto, auto) { f.clear(); }, LinErrIllegalParameter},
        {"more frames than a send queue holds",
         [](auto& f, auto, auto) { f = numberedFrames(LIN_MAX_WRITE_FRAMES + 1); },
         LinErrIllegalParameter},
        {"a channel not initialized",
         [this](auto&, auto c, auto hw) { registry.resetHardware(c, hw, now); },
         LinErrNotInitialized},
        {"a shorted bus", [this](auto&, auto, auto hw) { registry.shortBus(hw, true, now); },
         LinErrBusShorted},
        {"a channel the client left",
         [this](auto&, auto c, auto hw) { registry.disconnectClient(c, hw, now); },
         LinErrNotConnected},
    };
    // Each case plugs a device of its own, numbered 11 and up, so a reset, short or disconnect
    // left by one case cannot affect the next.
    int deviceNumber = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A channel of its own for each case.
        ASSERT_EQ(registry.plugDevice(simulatedDevice(3, 1, ++deviceNumber, 1, "sim"), now),
                  LinErrOk);
        // The newly plugged channel's handle is taken as the last entry of the list.
        const THwHandle hw = registry.availableHardware().back();
        TClientHandle writer = 0, listener = 0;
        ASSERT_EQ(registry.registerClient("writer", 0, 1, &writer), LinErrOk);
        ASSERT_EQ(registry.registerClient("listener", 0, 1, &listener), LinErrOk);
        ASSERT_EQ(registry.connectClient(writer, hw, now), LinErrOk);
        ASSERT_EQ(registry.connectClient(listener, hw, now), LinErrOk);
        ASSERT_EQ(registry.initializeHardware(writer, hw, LinModeMaster, 19200, now), LinErrOk);
        std::vector<BusFrame> frames = numberedFrames(3);
        c.spoil(frames, writer, hw);
        // Preset to 99, so the expectation below proves that a refusal actually writes 0.
        size_t queued = 99;
        EXPECT_EQ(registry.writeFrames(writer, hw, frames, &queued), c.expected);
        EXPECT_EQ(queued, 0u);
        // After 100 ms of bus time the listener has still received nothing, so no frame of a
        // refused batch ever went out.
        runFor(kSecond / 10);
        EXPECT_EQ(counter(listener, ClientParamReceivedMessages), 0u);
    }
}

// The frames go out in order; the send queue cuts a batch short, and a writer
// that goes away takes its waiting frames along, leaving the queue to others.
TEST_F(RegistryTest, ABatchFillsTheSendQueueInOrderAndLeavesWithItsWriter) {
    // Three connections, so that removing connection 1 later removes the writer alone.
    const TClientHandle writer = client("writer", 1);
    const TClientHandle other = client("other", 2);
    const TClientHandle listener = client("listener", 3);
    ASSERT_EQ(registry.initializeHardware(writer, kHw, LinModeMaster, 19200, now), LinErrOk);
    size_t queued = 0;
    ASSERT_EQ(registry.writeFrames(writer, kHw, numberedFrames(3, 10), &queued), LinErrOk);
    EXPECT_EQ(queued, 3u);
    runFor(kSecond / 10);
    // The three frames arrive in the order they were given.
    for (uint8_t id : {10, 11, 12}) {
        TLinRcvMsg msg{};
        ASSERT_EQ(registry.read(listener, &msg), LinErrOk);
        EXPECT_EQ(msg.FrameId, id);
    }

    TLinStatusRecord status{};
    // Fills most of the send queue. The clock does not move before the next batch, so no frame
    // drains in between.
    ASSERT_EQ(registry.writeFrames(writer, kHw, numberedFrames(40), &queued), LinErrOk);
    ASSERT_EQ(registry.status(kHw, now, &status), LinErrOk);
    const size_t room = status.FreeSendQueue;
    // A batch that does not fit is not refused whole: it queues as many frames as there is room
    // for, reports that number, and returns LinErrTransmitQueueFull.
    EXPECT_EQ(registry.writeFrames(writer, kHw, numberedFrames(LIN_MAX_WRITE_FRAMES), &queued),
              LinErrTransmitQueueFull);
    EXPECT_EQ(queued, room);
    BusFrame one;
    one.length = 1;
    // With the queue full, another client's single frame is refused too.
    EXPECT_EQ(registry.write(other, kHw, one), LinErrTransmitQueueFull);

    // Closing the writer's connection drops its waiting frames, leaving at most the frame already
    // on the bus.
    registry.removeConnection(1);
    ASSERT_EQ(registry.status(kHw, now, &status), LinErrOk);
    EXPECT_GE(status.FreeSendQueue, LIN_MAX_WRITE_FRAMES - 1) << "at most the frame on the bus";
    EXPECT_EQ(registry.write(other, kHw, one), LinErrOk);
    const uint32_t before = counter(listener, ClientParamReceivedMessages);
    runFor(kSecond);
    // Two frames at most: the one on the bus when the writer left, and the other client's frame.
    EXPECT_LE(counter(listener, ClientParamReceivedMessages), before + 2)
        << "the frame on the bus and the other's, none of the gone writer's waiting frames";
}

TEST_F(RegistryTest, BusStateFollowsWhatClientsDo) {
    const TClientHandle slave = client("slave");
    EXPECT_EQ(busState(), LinBusNotInitialized);
    // A slave with bit rate 0 waits to learn the rate, which shows as LinBusAutoBaudRate.
    ASSERT_EQ(registry.initializeHardware(slave, kHw, LinModeSlave, 0, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusAutoBaudRate);

    const TClientHandle master = client("master");
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusActive);
    // Waiting kSleepAfterUs plus one more second with no traffic lets the bus fall asleep.
    runFor(SimulatedChannel::kSleepAfterUs + kSecond);
    EXPECT_EQ(busState(), LinBusSleep) << "silence puts the bus to sleep";

    BusFrame frame;
    frame.length = 1;
    // Any frame on the bus wakes it again.
    ASSERT_EQ(registry.write(master, kHw, frame), LinErrOk);
    runFor(kSecond / 10);
    EXPECT_EQ(busState(), LinBusActive);
}

TEST_F(RegistryTest, ShortShowsOnAnyChannelAndOutlivesAReset) {
    const TClientHandle master = client("master");
    // The short is reported on a channel that nobody has initialized yet.
    ASSERT_EQ(registry.shortBus(kHw, true, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusShortGround) << "even before initialization";
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    // A reset does not clear the short.
    ASSERT_EQ(registry.resetHardware(master, kHw, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusShortGround);
    ASSERT_EQ(registry.shortBus(kHw, false, now), LinErrOk);
    // Once the short is removed, the state falls back to not initialized, because the reset above
    // undid the initialization.
    EXPECT_EQ(busState(), LinBusNotInitialized);
}

TEST_F(RegistryTest, HeadersAreAnsweredFromTheResponseTable) {
    const TClientHandle master = client("master");
    const TClientHandle slave = client("slave");
    const TClientHandle watcher = client("watcher");
    // With status frames on, the watcher also gets bus-state and error messages, not only data
    // frames.
    ASSERT_EQ(registry.setClientParam(watcher, ClientParamStatusFrames, 1, now), LinErrOk);
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    ASSERT_EQ(registry.initializeHardware(slave, kHw, LinModeSlave, 0, now), LinErrOk);
    BusFrame entry;
    entry.id = 0x21;
    entry.length = 2;
    entry.data[0] = 0xA5;
    entry.data[1] = 0x5A;
    ASSERT_EQ(registry.setResponse(slave, kHw, entry), LinErrOk);
    runFor(kSecond / 10);
    TLinRcvMsg msg{};
    // Drains whatever initialization and the slave's entry left in the watcher's queue, so the
    // reads below see only the two headers.
    while (registry.read(watcher, &msg) == LinErrOk) {
    }

    // A header for 0x21, which the slave's entry answers, and a header for 0x22, which nobody
    // answers.
    ASSERT_EQ(registry.requestFrame(master, kHw, 0x21, 0), LinErrOk);
    ASSERT_EQ(registry.requestFrame(master, kHw, 0x22, 4), LinErrOk);
    runFor(kSecond / 10);
    ASSERT_EQ(registry.read(master, &msg), LinErrOk) << "the requester receives the answer";
    EXPECT_EQ(msg.Type, LinMsgStandard);
    EXPECT_EQ(msg.FrameId, 0x21);
    EXPECT_EQ(msg.Length, 2);
    EXPECT_EQ(msg.Data[1], 0x5A);
    EXPECT_EQ(registry.read(master, &msg), LinErrQueueEmpty)
        << "no frame for an unanswered header, no error without status frames";
    EXPECT_EQ(registry.read(slave, &msg), LinErrQueueEmpty) << "the responder sent it";
    EXPECT_EQ(counter(slave, ClientParamTransmittedMessages), 1u);
    EXPECT_EQ(counter(master, ClientParamTransmittedMessages), 0u) << "a header carries no data";

    // The watcher sees the answered frame and then a no-response error for 0x22, with the bus
    // still active.
    ASSERT_EQ(registry.read(watcher, &msg), LinErrOk);
    EXPECT_EQ(msg.FrameId, 0x21);
    ASSERT_EQ(registry.read(watcher, &msg), LinErrOk);
    EXPECT_EQ(msg.Type, LinMsgError);
    EXPECT_EQ(msg.ErrorCode, LinBusErrNoResponse);
    EXPECT_EQ(msg.FrameId, 0x22);
    EXPECT_EQ(msg.BusState, LinBusActive);
    std::vector<uint8_t> counters;
    // The first 4 of the 24 counter bytes hold the no-response count.
    ASSERT_EQ(registry.hardwareParam(kHw, HwParamErrorCounters, 24, &counters), LinErrOk);
    uint32_t noResponse = 0;
    std::memcpy(&noResponse, counters.data(), 4);
    EXPECT_EQ(noResponse, 1u);

    // Disconnecting the slave removes its table entries, so the same header goes unanswered.
    ASSERT_EQ(registry.disconnectClient(slave, kHw, now), LinErrOk);
    ASSERT_EQ(registry.requestFrame(master, kHw, 0x21, 0), LinErrOk);
    runFor(kSecond / 10);
    ASSERT_EQ(registry.read(watcher, &msg), LinErrOk);
    EXPECT_EQ(msg.ErrorCode, LinBusErrNoResponse) << "the entries left with their client";
}

TEST_F(RegistryTest, FrameModelRequestsAreChecked) {
    const TClientHandle master = client("master");
    const TClientHandle slave = client("slave");
    // Requests are refused before the channel is initialized.
    EXPECT_EQ(registry.requestFrame(master, kHw, 1, 0), LinErrNotInitialized);
    ASSERT_EQ(registry.initializeHardware(slave, kHw, LinModeSlave, 19200, now), LinErrOk);
    EXPECT_EQ(registry.requestFrame(slave, kHw, 1, 0), LinErrIllegalParameter)
        << "a slave sends no headers";
    BusFrame entry;
    entry.id = 1;
    const struct {
        uint8_t id, length;
        TLinError expected;
    } responses[] = {{1, 0, LinErrIllegalParameter},
                     {1, 9, LinErrIllegalParameter},
                     {64, 1, LinErrIllegalParameter},
                     {63, 8, LinErrOk}};
    for (const auto& c : responses) {
        entry.id = c.id;
        entry.length = c.length;
        EXPECT_EQ(registry.setResponse(slave, kHw, entry), c.expected) << int(c.id);
    }
    EXPECT_EQ(registry.removeResponse(slave, kHw, 63), LinErrOk);
    // Removing an entry that is no longer there is refused.
    EXPECT_EQ(registry.removeResponse(slave, kHw, 63), LinErrIllegalParameter);

    const struct {
        uint8_t id, model;
        TLinError expected;
    } models[] = {{0x3C, LinChecksumEnhanced, LinErrIllegalParameter},
                  {0x3D, LinChecksumEnhanced, LinErrIllegalParameter},
                  {64, LinChecksumClassic, LinErrIllegalParameter},
                  {5, 2, LinErrIllegalParameter},
                  {5, LinChecksumClassic, LinErrOk},
                  {62, LinChecksumEnhanced, LinErrOk}};
    for (const auto& c : models) {
        EXPECT_EQ(registry.setChecksumModel(slave, kHw, c.id, c.model), c.expected) << int(c.id);
    }
    std::vector<uint8_t> value;
    ASSERT_EQ(registry.hardwareParam(kHw, HwParamChecksumModels, 8, &value), LinErrOk);
    uint64_t mask = 0;
    std::memcpy(&mask, value.data(), 8);
    // Bits 0 to 59 give (1<<60)−1, which is 0x0FFFFFFFFFFFFFFF. Clearing bit 5 for the classic ID
    // 5 and adding bit 62 gives 0x4FFFFFFFFFFFFFDF. Bit 62 appears only through the call above, so
    // 62 was not enhanced before it.
    EXPECT_EQ(mask, ((uint64_t(1) << 60) - 1 - (1u << 5)) | (uint64_t(1) << 62));
}

TEST_F(RegistryTest, GoToSleepCommandSleepsTheBusUntilTheNextFrame) {
    const TClientHandle master = client("master");
    const TClientHandle watcher = client("watcher");
    ASSERT_EQ(registry.setClientParam(watcher, ClientParamStatusFrames, 1, now), LinErrOk);
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    // An 8-byte frame on 0x3C with data[1] set to 0xFF. After it the bus reports sleep.
    BusFrame sleep;
    sleep.id = 0x3C;
    sleep.length = 8;
    sleep.data[1] = 0xFF;
    ASSERT_EQ(registry.write(master, kHw, sleep), LinErrOk);
    runFor(kSecond / 10);
    EXPECT_EQ(busState(), LinBusSleep);
    BusFrame wake;
    wake.length = 1;
    ASSERT_EQ(registry.write(master, kHw, wake), LinErrOk);
    runFor(kSecond / 10);
    EXPECT_EQ(busState(), LinBusActive);

    std::vector<uint8_t> states;
    TLinRcvMsg msg{};
    while (registry.read(watcher, &msg) == LinErrOk) {
        if (msg.Type == LinMsgBusState) {
            states.push_back(msg.BusState);
        }
    }
    // Exactly three bus-state messages: active on initialization, sleep after the command, and
    // active on the next frame.
    EXPECT_EQ(states, (std::vector<uint8_t>{LinBusActive, LinBusSleep, LinBusActive}));
}

TEST_F(RegistryTest, InitializationConflictsAreRefused) {
    const TClientHandle first = client("first");
    const TClientHandle second = client("second");
    ASSERT_EQ(registry.initializeHardware(first, kHw, LinModeMaster, 19200, now), LinErrOk);
    // A second master at a different bit rate conflicts with the running one.
    EXPECT_EQ(registry.initializeHardware(second, kHw, LinModeMaster, 9600, now),
              LinErrHardwareInUse);
    // The same mode and rate are accepted for a second client.
    EXPECT_EQ(registry.initializeHardware(second, kHw, LinModeMaster, 19200, now), LinErrOk);
    // The second client switches from master to auto-baud slave; bit rate 0 is accepted for a
    // slave.
    EXPECT_EQ(registry.initializeHardware(second, kHw, LinModeSlave, 0, now), LinErrOk)
        << "an auto-baud slave joins a running bus";
    // Mode 5 and a rate of 50000 are out of range, and a master may not ask for auto-baud (rate
    // 0).
    EXPECT_EQ(registry.initializeHardware(first, kHw, 5, 19200, now), LinErrIllegalParameter);
    EXPECT_EQ(registry.initializeHardware(first, kHw, LinModeMaster, 50000, now),
              LinErrIllegalParameter);
    EXPECT_EQ(registry.initializeHardware(first, kHw, LinModeMaster, 0, now),
              LinErrIllegalParameter);
}

TEST_F(RegistryTest, RemovedClientTakesItsScheduleAlong) {
    const TClientHandle master = client("master", 1);
    const TClientHandle listener = client("listener", 2);
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    ASSERT_EQ(registry.setSchedule(master, kHw, {slot(1, 10)}, now), LinErrOk);
    runFor(kSecond / 10);
    ConnectionId owner = 0;
    // removeClient reports the connection the client belonged to, and the connection is then left
    // without clients.
    ASSERT_EQ(registry.removeClient(master, &owner), LinErrOk);
    EXPECT_EQ(owner, 1u);
    EXPECT_FALSE(registry.connectionHasClients(1));
    const uint32_t received = counter(listener, ClientParamReceivedMessages);
    runFor(kSecond);
    // The schedule left with its master, so no frame reaches the listener in the second that
    // follows.
    EXPECT_EQ(counter(listener, ClientParamReceivedMessages), received);

    registry.removeConnection(2);
    EXPECT_EQ(registry.clientCount(), 0u);
}

// Every handle stays in 1..255, the range a monitor scans: the 256th channel
// is refused, and an unplugged device's handles are given out again.
TEST_F(RegistryTest, HardwareHandlesStayWithinTheScannedRange) {
    int deviceNumber = 100;
    // 8-channel devices numbered from 100 are plugged until one is refused. 1 + 31·8 = 249, and a
    // 32nd device would need 257 handles.
    while (registry.plugDevice(simulatedDevice(1, 0, deviceNumber, kMaxChannelsPerDevice, ""),
                               now) == LinErrOk) {
        ++deviceNumber;
    }
    const size_t plugged = registry.availableHardware().size(); // 1 default + 31 x 8
    ASSERT_EQ(plugged, 249u);
    // 7 more channels would make 256, one past the range, while 6 make exactly 255.
    EXPECT_EQ(registry.plugDevice(simulatedDevice(1, 0, 1000, 7, ""), now), LinErrNoFreeHardware);
    ASSERT_EQ(registry.plugDevice(simulatedDevice(1, 0, 1000, 6, ""), now), LinErrOk);
    EXPECT_EQ(registry.plugDevice(simulatedDevice(1, 0, 1001, 1, ""), now), LinErrNoFreeHardware);
    // Device 101, the second plugged above, frees 8 handles, which a new 8-channel device then
    // takes.
    ASSERT_EQ(registry.unplugDevice(101), LinErrOk);
    ASSERT_EQ(registry.plugDevice(simulatedDevice(1, 0, 1001, 8, ""), now), LinErrOk);
    const auto handles = registry.availableHardware();
    EXPECT_EQ(handles.size(), 255u);
    for (THwHandle hw : handles) {
        EXPECT_GE(hw, 1);
        EXPECT_LE(hw, 255);
    }
    // 2 + 2·255 = 512 must stay within kMaxPayload − 4, so even the fullest handle list fits in
    // one message.
    EXPECT_LE(2 + 2 * handles.size(), wire::kMaxPayload - 4);
}

TEST_F(RegistryTest, IdentifyIsCountedPerChannel) {
    EXPECT_EQ(registry.identify(kHw), LinErrOk);
    EXPECT_EQ(registry.identify(kHw), LinErrOk);
    EXPECT_EQ(registry.identifyCount(kHw), 2u);
    // SetUp plugs one channel only, so handle 2 does not exist.
    EXPECT_EQ(registry.identify(2), LinErrBadHandle);
}

// More wake-ups than one submission holds, one of them full: every other one
// is woken once per call, whether io_uring carries the writes or write() does.
TEST(WakeBatchTest, EveryWakeUpIsWrittenOnceAndAFullOneHoldsNoOtherUp) {
    // 300 non-blocking pipes, more wake-ups than one submission holds.
    std::vector<std::array<int, 2>> pipes(300);
    std::vector<int> writeEnds;
    for (auto& ends : pipes) {
        ASSERT_EQ(::pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC), 0);
        writeEnds.push_back(ends[1]);
    }
    std::vector<uint8_t> bytes(1 << 16, 0);
    ssize_t filled = 0;
    // Writes 64 KiB chunks, then single bytes, until write fails, so pipe 10 has no room left at
    // all. filled counts every byte that went in.
    for (const size_t chunk : {bytes.size(), size_t(1)}) { // whatever room is left, too
        for (ssize_t n; (n = ::write(writeEnds[10], bytes.data(), chunk)) > 0;) {
            filled += n;
        }
    }
    WakeBatch batch;
    // Two calls: each pipe with room receives one byte per call, and the full pipe's failed write
    // must not stop the others.
    batch.wake(writeEnds);
    batch.wake(writeEnds);
    for (size_t i = 0; i < pipes.size(); ++i) {
        ssize_t got = 0;
        // Reads until the empty non-blocking pipe returns −1, since its write end is still open.
        for (ssize_t n; (n = ::read(pipes[i][0], bytes.data(), bytes.size())) > 0;) {
            got += n;
        }
        // Pipe 10 holds only the bytes that filled it; every other pipe holds the two wake-up
        // bytes.
        EXPECT_EQ(got, i == 10 ? filled : 2) << i;
        ::close(pipes[i][0]);
        ::close(pipes[i][1]);
    }
}

} // namespace
} // namespace vorn
