// The manager's parts without processes: config file, message framing, the
// bus simulation and the registry, driven by a clock the test controls.
#include "linapi/Protocol.h"
#include "manager/HardwareConfig.h"
#include "manager/LinRegistry.h"
#include "manager/ManagerServer.h"
#include "manager/SimulatedChannel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vorn {
namespace {

// ---- Config file ----

TEST(HardwareConfigTest, ReadsDevicesWithDefaultsAndComments) {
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
    EXPECT_EQ(devices[1].name, "");
    EXPECT_TRUE(parseHardwareConfig("# nothing plugged\n").empty());
}

TEST(HardwareConfigTest, RejectsInvalidFilesNamingTheLine) {
    const std::string device = "[device]\ntype = 1\ndevice-number = 1\nchannels = 2\n";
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
    };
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

TEST(HardwareConfigTest, MissingFileIsAnError) {
    EXPECT_THROW(loadHardwareConfig("/nonexistent/vorn.conf"), ConfigError);
}

// ---- Peer check ----

TEST(PeerCheckTest, OnlyTheSameUserOrRootMayConnect) {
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

TEST(MessageAssemblerTest, ReassemblesMessagesFromAnySplit) {
    const auto first = wire::encodeMessage(7, {1, 2, 3});
    const auto second = wire::encodeMessage(8, {});
    std::vector<uint8_t> stream(first);
    stream.insert(stream.end(), second.begin(), second.end());
    for (size_t chunk : {size_t(1), size_t(3), size_t(9), stream.size()}) {
        wire::MessageAssembler assembler;
        std::vector<wire::Message> messages;
        for (size_t i = 0; i < stream.size(); i += chunk) {
            assembler.append(stream.data() + i, std::min(chunk, stream.size() - i));
            wire::Message m;
            while (assembler.next(&m) == wire::MessageAssembler::Status::Ready) {
                messages.push_back(m);
            }
        }
        ASSERT_EQ(messages.size(), 2u) << "chunk " << chunk;
        EXPECT_EQ(messages[0].op, 7);
        EXPECT_EQ(messages[0].payload, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(messages[1].op, 8);
        EXPECT_TRUE(messages[1].payload.empty());
        EXPECT_EQ(assembler.buffered(), 0u);
    }
}

TEST(MessageAssemblerTest, RejectsWrongVersionAndOversizedLengthBeforeBuffering) {
    for (const auto& [version, length] :
         {std::pair<uint16_t, uint32_t>{2, 0}, {1, wire::kMaxPayload + 1}, {1, 0xFFFFFFFFu}}) {
        std::vector<uint8_t> header;
        wire::PayloadWriter w(header);
        w.u32(length);
        w.u16(version);
        w.u16(1);
        wire::MessageAssembler assembler;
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
    EXPECT_EQ(SimulatedChannel::frameDurationUs(0, 19200), 3209u);
    EXPECT_EQ(SimulatedChannel::frameDurationUs(8, 9600), 18084u);
    EXPECT_EQ(SimulatedChannel::frameDurationUs(8, 0), 0u);
}

// A registry on a clock of the test's own.
class RegistryTest : public ::testing::Test {
protected:
    static constexpr THwHandle kHw = 1;
    static constexpr uint64_t kSecond = 1'000'000;

    void SetUp() override { ASSERT_EQ(registry.plugDevice({3, 1, 1, 1, "sim"}, now), LinErrOk); }
    TClientHandle client(const char* name, ConnectionId connection = 1) {
        TClientHandle handle = 0;
        EXPECT_EQ(registry.registerClient(name, 0, connection, &handle), LinErrOk);
        EXPECT_EQ(registry.connectClient(handle, kHw, now), LinErrOk);
        return handle;
    }
    void runFor(uint64_t us) {
        const uint64_t end = now + us;
        while (now < end) {
            now = std::min(end, now + 5000);
            registry.advance(now);
        }
    }
    uint32_t counter(TClientHandle c, uint16_t code) {
        std::vector<uint8_t> value;
        EXPECT_EQ(registry.clientParam(c, code, 4, &value), LinErrOk);
        uint32_t v = 0;
        std::memcpy(&v, value.data(), 4);
        return v;
    }
    uint8_t busState() {
        TLinStatusRecord record{};
        registry.status(kHw, now, &record);
        return record.BusState;
    }
    static ScheduleSlot slot(uint8_t id, uint32_t delayMs) {
        ScheduleSlot s;
        s.frame.id = id;
        s.frame.length = 8;
        s.delayMs = delayMs;
        return s;
    }

    uint64_t now = 10 * kSecond;
    LinRegistry registry;
};

TEST_F(RegistryTest, ScheduleNeverOutrunsTheBitRate) {
    const TClientHandle master = client("master");
    const TClientHandle listener = client("listener");
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    ASSERT_EQ(registry.setSchedule(master, kHw, {slot(1, 0)}, now),
              LinErrOk); // as fast as possible
    runFor(kSecond);
    const uint32_t maxFrames = kSecond / SimulatedChannel::frameDurationUs(8, 19200);
    EXPECT_LE(counter(master, ClientParamTransmittedMessages), maxFrames);
    EXPECT_GE(counter(master, ClientParamTransmittedMessages), maxFrames - 1);
    EXPECT_EQ(counter(listener, ClientParamReceivedMessages),
              counter(master, ClientParamTransmittedMessages));
    EXPECT_EQ(counter(master, ClientParamReceivedMessages), 0u) << "no echo to the sender";
}

TEST_F(RegistryTest, ScheduleDelayIsKept) {
    const TClientHandle master = client("master");
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    ASSERT_EQ(registry.setSchedule(master, kHw, {slot(1, 20), slot(2, 30)}, now), LinErrOk);
    runFor(kSecond);
    EXPECT_NEAR(counter(master, ClientParamTransmittedMessages), 40, 1);
}

TEST_F(RegistryTest, FiltersDecideWhichClientsReceiveAFrame) {
    const TClientHandle master = client("master");
    const TClientHandle all = client("all");
    const TClientHandle only5 = client("only 5");
    const TClientHandle none = client("none");
    ASSERT_EQ(registry.setClientFilter(only5, kHw, uint64_t(1) << 5), LinErrOk);
    ASSERT_EQ(registry.setClientFilter(none, kHw, 0), LinErrOk);
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    for (uint8_t id : {uint8_t(5), uint8_t(6), uint8_t(5)}) {
        BusFrame frame;
        frame.id = id;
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
    EXPECT_GT(msg.TimeStamp, 0u);

    std::vector<uint8_t> mask;
    ASSERT_EQ(registry.hardwareParam(kHw, HwParamMessageFilter, 8, &mask), LinErrOk);
    uint64_t channelMask = 0;
    std::memcpy(&channelMask, mask.data(), 8);
    EXPECT_EQ(channelMask, ~uint64_t(0)) << "the union of the clients' filters";
}

TEST_F(RegistryTest, ReceiveQueueIsBoundedForAClientThatNeverReads) {
    const TClientHandle master = client("master");
    const TClientHandle sleeper = client("sleeper");
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 20000, now), LinErrOk);
    ASSERT_EQ(registry.setSchedule(master, kHw, {slot(1, 0)}, now), LinErrOk);
    runFor(20 * kSecond);
    EXPECT_EQ(counter(sleeper, ClientParamReceiveQueueCount), LinRegistry::kReceiveQueueSize);
    EXPECT_GT(counter(sleeper, ClientParamReceivedMessages), LinRegistry::kReceiveQueueSize);
}

TEST_F(RegistryTest, BusStateFollowsWhatClientsDo) {
    const TClientHandle slave = client("slave");
    EXPECT_EQ(busState(), LinBusNotInitialized);
    ASSERT_EQ(registry.initializeHardware(slave, kHw, LinModeSlave, 0, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusAutoBaudRate);

    const TClientHandle master = client("master");
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusActive);
    runFor(SimulatedChannel::kSleepAfterUs + kSecond);
    EXPECT_EQ(busState(), LinBusSleep) << "silence puts the bus to sleep";

    BusFrame frame;
    ASSERT_EQ(registry.write(master, kHw, frame), LinErrOk);
    runFor(kSecond / 10);
    EXPECT_EQ(busState(), LinBusActive);
}

TEST_F(RegistryTest, ShortShowsOnAnyChannelAndOutlivesAReset) {
    const TClientHandle master = client("master");
    ASSERT_EQ(registry.shortBus(kHw, true, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusShortGround) << "even before initialization";
    ASSERT_EQ(registry.initializeHardware(master, kHw, LinModeMaster, 19200, now), LinErrOk);
    ASSERT_EQ(registry.resetHardware(master, kHw, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusShortGround);
    ASSERT_EQ(registry.shortBus(kHw, false, now), LinErrOk);
    EXPECT_EQ(busState(), LinBusNotInitialized);
}

TEST_F(RegistryTest, InitializationConflictsAreRefused) {
    const TClientHandle first = client("first");
    const TClientHandle second = client("second");
    ASSERT_EQ(registry.initializeHardware(first, kHw, LinModeMaster, 19200, now), LinErrOk);
    EXPECT_EQ(registry.initializeHardware(second, kHw, LinModeMaster, 9600, now),
              LinErrHardwareInUse);
    EXPECT_EQ(registry.initializeHardware(second, kHw, LinModeMaster, 19200, now), LinErrOk);
    EXPECT_EQ(registry.initializeHardware(second, kHw, LinModeSlave, 0, now), LinErrOk)
        << "an auto-baud slave joins a running bus";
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
    ASSERT_EQ(registry.removeClient(master, &owner), LinErrOk);
    EXPECT_EQ(owner, 1u);
    EXPECT_FALSE(registry.connectionHasClients(1));
    const uint32_t received = counter(listener, ClientParamReceivedMessages);
    runFor(kSecond);
    EXPECT_EQ(counter(listener, ClientParamReceivedMessages), received);

    registry.removeConnection(2);
    EXPECT_EQ(registry.clientCount(), 0u);
}

TEST_F(RegistryTest, ChannelListsStayWithinOneMessage) {
    int deviceNumber = 100;
    while (registry.plugDevice({1, 0, deviceNumber, kMaxChannelsPerDevice, ""}, now) == LinErrOk) {
        ++deviceNumber;
    }
    EXPECT_LE(registry.availableHardware().size(), LinRegistry::kMaxChannels);
    EXPECT_GT(registry.availableHardware().size(),
              LinRegistry::kMaxChannels - kMaxChannelsPerDevice);
    EXPECT_LE(2 + 2 * registry.availableHardware().size(), wire::kMaxPayload - 4);
}

TEST_F(RegistryTest, IdentifyIsCountedPerChannel) {
    EXPECT_EQ(registry.identify(kHw), LinErrOk);
    EXPECT_EQ(registry.identify(kHw), LinErrOk);
    EXPECT_EQ(registry.identifyCount(kHw), 2u);
    EXPECT_EQ(registry.identify(2), LinErrBadHandle);
}

} // namespace
} // namespace vorn
