// The snapshot copy a library receives where descriptors do not travel: what
// the reader makes of a sound one, and that anything unsound in it is refused
// as a bad mapping would be.
#include "linapi/Protocol.h"
#include "linapi/SnapshotCopy.h"
#include "linapi/SnapshotReader.h"
#include "manager/LinRegistry.h"
#include "manager/SnapshotPublisher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vorn::snapshot;

// Times on the manager's clock, in microseconds: when the channels were plugged and when the copy
// was made.
constexpr uint64_t kPlugTime = 1'000'000;
constexpr uint64_t kCopyTime = 5'000'000;

// Two channels, a client on both: the copy of what the manager publishes.
std::vector<uint8_t> soundCopy() {
    // Builds a registry with one two-channel device, so handles 1 and 2, and one client connected
    // to both. It publishes that registry and takes the publisher's answer to a copy request.
    vorn::LinRegistry registry;
    vorn::DeviceConfig device;
    device.type = 1;
    device.deviceNumber = 1;
    device.channelCount = 2;
    device.name = "bench";
    EXPECT_EQ(registry.plugDevice(device, kPlugTime), LinErrOk);
    TClientHandle client = 0;
    EXPECT_EQ(registry.registerClient("copied", 0x1234, 1, &client), LinErrOk);
    EXPECT_EQ(registry.connectClient(client, 1, kPlugTime), LinErrOk);
    EXPECT_EQ(registry.connectClient(client, 2, kPlugTime), LinErrOk);
    vorn::SnapshotPublisher publisher;
    EXPECT_TRUE(publisher.ok());
    publisher.publish(registry, kCopyTime, true);
    const auto message = publisher.answerCopyRequest(kCopyTime);
    // Without the message header and the result code.
    return {message.begin() + vorn::wire::kHeaderSize + 4, message.end()};
}

// Where the parts of soundCopy() lie.
constexpr size_t kHeaderAt = 8;
// Offsets, in the byte order of the copy. The hardware list holds four bytes, its fixed part and
// one 16-bit handle per channel, two here, followed by the 16-bit channel count.
constexpr size_t kListAt = kHeaderAt + sizeof(Header);
constexpr size_t kChannelCountAt = kListAt + 4 + sizeof(HardwareListFixed) + 2 * 2;
constexpr size_t kFirstChannelAt = kChannelCountAt + 2; // its handle
// Each channel entry holds a 2-byte handle, four more bytes, the fixed part and one trailing byte.
constexpr size_t kChannelSize = 2 + 4 + sizeof(ChannelFixed) + 1;
constexpr size_t kClientCountAt = kFirstChannelAt + 2 * kChannelSize;
constexpr size_t kClientAt = kClientCountAt + 2; // its handle

// Overwrites bytes in host byte order, the same order in which this process's reader reads them.
template <typename T> void put(std::vector<uint8_t>& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(SnapshotCopyTest, ASoundCopyAnswersLikeTheMappingWithTheWritersClock) {
    const auto copy = soundCopy();
    // The copy must end exactly after the one client entry: a 1-byte handle, four bytes, the fixed
    // part and two 16-bit channel handles.
    ASSERT_EQ(copy.size(), kClientAt + 1 + 4 + sizeof(ClientFixed) + 2 * 2);
    constexpr uint64_t kLocalNow = 77;
    // The reader's local clock reads 77 at the moment the copy arrives.
    const auto reader = vorn::SnapshotReader::fromCopy(copy.data(), copy.size(), kLocalNow);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isCopy());

    THwHandle handles[4] = {};
    int32_t count = 0;
    ASSERT_EQ(reader->availableHardware(handles, sizeof handles, &count), LinErrOk);
    ASSERT_EQ(count, 2);
    char name[49] = {};
    EXPECT_EQ(reader->hardwareParam(2, HwParamName, name, sizeof name), LinErrOk);
    EXPECT_STREQ(name, "bench");
    EXPECT_EQ(reader->hardwareParam(3, HwParamName, name, sizeof name), LinErrBadHandle);
    uint8_t list[8] = {};
    EXPECT_EQ(reader->clientParam(1, ClientParamConnectedHardware, list, sizeof list), LinErrOk);
    // The first byte is the low byte of the 16-bit count of connected channels.
    EXPECT_EQ(list[0], 2);
    // The value needs six bytes (a 2-byte count plus two 2-byte handles), so five is too small.
    EXPECT_EQ(reader->clientParam(1, ClientParamConnectedHardware, list, 5), LinErrBufferTooSmall);
    EXPECT_EQ(reader->clientParam(2, ClientParamName, name, sizeof name), LinErrBadHandle);
    // Read 10 µs after it arrived, a channel plugged at kPlugTime on the
    // manager's clock has run for the manager's time since then.
    TLinTargetTime time = 0;
    ASSERT_EQ(reader->targetTime(1, kLocalNow + 10, &time), LinErrOk);
    // The manager's time since the copy is 10 µs, so the result is 5,000,000 + 10 - 1,000,000 =
    // 4,000,010.
    EXPECT_EQ(time, kCopyTime + 10 - kPlugTime);
    // Every record a reader sees verifies, as in the mapping.
    const auto record = reader->channelRecord(1);
    ASSERT_TRUE(record);
    EXPECT_EQ(recordCheck(record->body.data(), record->body.size()), record->check);
}

// Each case spoils a fresh sound copy in one way, and fromCopy must refuse every one of them.
TEST(SnapshotCopyTest, AnUnsoundCopyIsRefused) {
    // The fixed parts follow the handle and the four bytes of the channel entry, and the 1-byte
    // handle and four bytes of the client entry.
    const size_t channelFixedAt = kFirstChannelAt + 2 + 4;
    const size_t clientFixedAt = kClientAt + 1 + 4;
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"another magic", [](auto& c) { put<uint32_t>(c, kHeaderAt, 0x12345678); }},
        {"another layout version",
         [](auto& c) { put<uint32_t>(c, kHeaderAt + offsetof(Header, layoutVersion), 99); }},
        {"a stopped manager", [](auto& c) { put<uint32_t>(c, kHeaderAt + offsetof(Header, state), kStateStopped); }},
        {"no channel slots", [](auto& c) { put<uint32_t>(c, kHeaderAt + offsetof(Header, channelSlots), 0); }},
        {"too many channel slots",
         [](auto& c) { put<uint32_t>(c, kHeaderAt + offsetof(Header, channelSlots), kMaxChannelSlots + 1); }},
        {"hardware list longer than its room",
         [](auto& c) { put<uint16_t>(c, kListAt + 4, uint16_t(0xFFFF)); }},
        {"a check that fails", [](auto& c) { c[channelFixedAt + offsetof(ChannelFixed, name)] ^= 1; }},
        {"channel handle 0", [](auto& c) { put<uint16_t>(c, kFirstChannelAt, 0); }},
        {"channel handle beyond the slots", [](auto& c) { put<uint16_t>(c, kFirstChannelAt, 0xFFFF); }},
        {"a channel twice", [](auto& c) { put<uint16_t>(c, kFirstChannelAt + kChannelSize, 1); }},
        {"a name longer than its room",
         [](auto& c) { put<uint16_t>(c, channelFixedAt + offsetof(ChannelFixed, nameLength), 49); }},
        {"a record that is not present", [](auto& c) { c[channelFixedAt] = 0; }},
        {"client handle 0", [](auto& c) { c[kClientAt] = 0; }},
        {"a client's list longer than the slots",
         [](auto& c) { put<uint16_t>(c, clientFixedAt + offsetof(ClientFixed, channelCount), 0x4000); }},
        {"more channels than sent", [](auto& c) { put<uint16_t>(c, kChannelCountAt, 3); }},
        {"fewer clients than sent", [](auto& c) { put<uint16_t>(c, kClientCountAt, 0); }},
        {"cut short", [](auto& c) { c.pop_back(); }},
        {"a byte left over", [](auto& c) { c.push_back(0); }},
        {"empty", [](auto& c) { c.clear(); }},
    };
    for (const auto& test : cases) {
        auto copy = soundCopy();
        test.spoil(copy);
        // The local clock is 0, since a copy that is refused is never read.
        EXPECT_FALSE(vorn::SnapshotReader::fromCopy(copy.data(), copy.size(), 0)) << test.what;
    }
}

// Only the library's side takes a copy longer than an ordinary message; the
// manager's requests stay bounded.
TEST(SnapshotCopyTest, OnlyTheLibraryAcceptsALongCopyAnswer) {
    using vorn::wire::MessageAssembler;
    // A message of the given operation with a zero-filled payload of the given size.
    const auto message = [](vorn::wire::Op op, size_t size) {
        return vorn::wire::encodeMessage(static_cast<uint16_t>(op), std::vector<uint8_t>(size));
    };
    // On the library side, only CopySnapshot may go up to kMaxSnapshotCopyPayload, and every other
    // operation stays within kMaxPayload. On the manager side, a CopySnapshot above kMaxPayload is
    // malformed.
    const struct {
        bool library;
        vorn::wire::Op op;
        size_t size;
        MessageAssembler::Status expected;
    } cases[] = {
        {true, vorn::wire::Op::CopySnapshot, vorn::wire::kMaxSnapshotCopyPayload, MessageAssembler::Status::Ready},
        {true, vorn::wire::Op::CopySnapshot, vorn::wire::kMaxSnapshotCopyPayload + 1, MessageAssembler::Status::Malformed},
        {true, vorn::wire::Op::GetStatus, vorn::wire::kMaxPayload + 1, MessageAssembler::Status::Malformed},
        {false, vorn::wire::Op::CopySnapshot, vorn::wire::kMaxPayload + 1, MessageAssembler::Status::Malformed},
    };
    for (const auto& test : cases) {
        // The constructor's flag selects the library side.
        MessageAssembler assembler(test.library);
        const auto bytes = message(test.op, test.size);
        assembler.append(bytes.data(), bytes.size());
        vorn::wire::Message out;
        EXPECT_EQ(assembler.next(&out), test.expected) << test.library << " " << test.size;
    }
}

} // namespace
