// The SocketCAN backend through its seam: struct can_frame records over a socketpair, as a
// CAN_RAW socket bound to a LIN interface carries them; and on a vcan interface when the machine
// has one.
#include "manager/LinRegistry.h"
#include "manager/MonotonicClock.h"
#include "manager/PortWatcher.h"
#include "manager/SocketCanBackend.h"

#include <linux/can.h>
#include <linux/can/error.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vorn {
namespace {

can_frame readRecord(int fd, FdWatchers& loop) {
    can_frame record{};
    for (int i = 0; i < 200 && ::read(fd, &record, sizeof record) != ssize_t(sizeof record); ++i) {
        loop.waitAndDispatch(10);
    }
    return record;
}

std::vector<BusFrame> collect(ChannelBackend& backend, FdWatchers& loop, size_t count) {
    std::vector<BusFrame> frames;
    for (int i = 0; i < 200 && frames.size() < count; ++i) {
        loop.waitAndDispatch(10);
        backend.advance(monotonicMicroseconds(), &frames);
    }
    return frames;
}

// A backend on one end of a socketpair; the test plays the interface's far side on fds[1].
class SocketCanPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        std::string error;
        backend = SocketCanBackend::adopt(fds[0], "pair", loop, &error);
        ASSERT_TRUE(backend) << error;
    }
    void TearDown() override {
        if (fds[1] >= 0) {
            ::close(fds[1]);
        }
    }
    void send(const can_frame& record) {
        ASSERT_EQ(::write(fds[1], &record, sizeof record), ssize_t(sizeof record));
    }

    int fds[2] = {-1, -1};
    FdWatchers loop;
    std::unique_ptr<SocketCanBackend> backend;
};

TEST_F(SocketCanPairTest, HeadersAnswersAndErrorFramesTravelAsCanRecords) {
    backend->initialize(LinModeMaster, 19200, monotonicMicroseconds());

    BusFrame header;
    header.id = 0x21;
    header.length = 2;
    header.request = true;
    ASSERT_TRUE(backend->queueFrame(header));
    const can_frame rtr = readRecord(fds[1], loop);
    EXPECT_EQ(rtr.can_id, 0x21u | CAN_RTR_FLAG) << "a header is a remote request";
    can_frame answer{};
    answer.can_id = 0x21;
    answer.can_dlc = 2;
    answer.data[0] = 0xA5;
    send(answer);
    auto frames = collect(*backend, loop, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].error, 0);
    EXPECT_EQ(frames[0].data[0], 0xA5);

    can_frame fault{};
    fault.can_id = CAN_ERR_FLAG | CAN_ERR_PROT;
    fault.can_dlc = CAN_ERR_DLC;
    fault.data[3] = CAN_ERR_PROT_LOC_CRC_SEQ;
    send(fault);
    frames = collect(*backend, loop, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].error, LinBusErrChecksum);

    ::close(fds[1]);
    fds[1] = -1;
    for (int i = 0; i < 200 && backend->present(); ++i) {
        loop.waitAndDispatch(10);
    }
    EXPECT_FALSE(backend->present()) << "the interface went away";
}

TEST_F(SocketCanPairTest, SlaveAnswersHeadersFromTheWireFromItsResponseTable) {
    backend->initialize(LinModeSlave, 19200, monotonicMicroseconds());
    BusFrame entry;
    entry.id = 0x30;
    entry.length = 3;
    entry.data[0] = 0x11;
    entry.data[2] = 0x33;
    entry.sender = 7;
    backend->frames().setResponse(entry);

    // Another node's master sends two headers: one for an ID without an entry, then ours.
    can_frame header{};
    header.can_id = 0x31 | CAN_RTR_FLAG;
    send(header);
    header.can_id = 0x30 | CAN_RTR_FLAG;
    header.can_dlc = 3;
    send(header);
    const can_frame answer = readRecord(fds[1], loop);
    EXPECT_EQ(answer.can_id, 0x30u) << "a data record for 0x30 only; 0x31 has no entry";
    ASSERT_EQ(answer.can_dlc, 3);
    EXPECT_TRUE(std::equal(answer.data, answer.data + 3, entry.data));
    auto frames = collect(*backend, loop, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, 0x30);
    EXPECT_EQ(frames[0].error, 0);
    EXPECT_TRUE(frames[0].request);
    EXPECT_EQ(frames[0].sender, 7) << "its client's transmitted counter counts the answer";

    // Without the entry the header goes unanswered; a frame another node publishes still
    // arrives, after the header, so the header was seen by then.
    ASSERT_TRUE(backend->frames().removeResponse(0x30));
    send(header);
    can_frame published{};
    published.can_id = 0x12;
    published.can_dlc = 1;
    published.data[0] = 0x5A;
    send(published);
    frames = collect(*backend, loop, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, 0x12);
    EXPECT_FALSE(frames[0].request);
    can_frame extra{};
    EXPECT_EQ(::read(fds[1], &extra, sizeof extra), -1) << "no answer to a header without entry";
}

// An interface taken down makes a CAN_RAW socket's next read fail (ENETDOWN). The pair stands in
// with its own read error: a far end that closes with records unread leaves ECONNRESET.
TEST(SocketCanBackendTest, AnInterfaceGoingDownUnplugsItsChannelUntilItIsUpAgain) {
    FdWatchers loop;
    LinRegistry registry;
    std::string log;
    bool up = true;
    int peer = -1;
    PortWatcher ports(
        registry, loop, [&](const std::string& line) { log += line + "\n"; },
        [&](const DeviceConfig& device, std::string* error) -> std::unique_ptr<ChannelBackend> {
            int fds[2];
            if (!up) {
                *error = "interface is down";
                return nullptr;
            }
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
                *error = std::strerror(errno);
                return nullptr;
            }
            peer = fds[1];
            return SocketCanBackend::adopt(fds[0], device.port, loop, error);
        });
    DeviceConfig device;
    device.type = 3;
    device.deviceNumber = 4;
    device.channelCount = 1;
    device.name = "LIN over CAN";
    device.backend = BackendKind::SocketCan;
    device.port = "lin0";
    uint64_t now = monotonicMicroseconds();
    ports.add(device, now);
    ASSERT_EQ(registry.availableHardware().size(), 1u) << log;
    const THwHandle hw = registry.availableHardware().front();
    TClientHandle client = 0;
    ASSERT_EQ(registry.registerClient("app", 0, Requester(1), &client), LinErrOk);
    ASSERT_EQ(registry.connectClient(client, hw, now), LinErrOk);
    ASSERT_EQ(registry.initializeHardware(client, hw, LinModeMaster, 19200, now), LinErrOk);

    BusFrame frame;
    frame.id = 0x10;
    frame.length = 1;
    ASSERT_EQ(registry.write(client, hw, frame), LinErrOk);
    pollfd sent{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&sent, 1, 20'000), 1) << "the frame reaches the far end";
    up = false;
    ::close(peer);
    for (int i = 0; i < 500 && !registry.availableHardware().empty(); ++i) {
        loop.waitAndDispatch(10);
        now = monotonicMicroseconds();
        registry.advance(now);
        ports.poll(now);
    }
    EXPECT_TRUE(registry.availableHardware().empty()) << log;
    EXPECT_NE(log.find("device 4 (interface lin0) is gone"), std::string::npos) << log;
    std::vector<uint8_t> channels;
    ASSERT_EQ(registry.clientParam(client, ClientParamConnectedHardware, 512, &channels), LinErrOk);
    EXPECT_EQ(channels, std::vector<uint8_t>({0, 0})) << "its client was taken off the channel";

    ports.poll(now + PortWatcher::kRetryUs);
    EXPECT_TRUE(registry.availableHardware().empty());
    EXPECT_NE(log.find("cannot be opened: interface is down"), std::string::npos) << log;
    up = true;
    ports.poll(now + 2 * PortWatcher::kRetryUs);
    EXPECT_EQ(registry.availableHardware().size(), 1u) << log;
    EXPECT_NE(log.find("device 4 (interface lin0) opened and plugged"), std::string::npos) << log;
    ::close(peer);
}

TEST(SocketCanBackendTest, OpensAVcanInterface) {
    if (::if_nametoindex("vcan0") == 0) {
        GTEST_SKIP() << "this machine has no vcan0 interface (ip link add vcan0 type vcan; "
                        "ip link set vcan0 up)";
    }
    FdWatchers loop;
    std::string error;
    auto backend = SocketCanBackend::open("vcan0", loop, &error);
    if (!backend && error.rfind("no CAN sockets", 0) == 0) {
        GTEST_SKIP() << "the kernel offers no AF_CAN sockets: " << error;
    }
    ASSERT_TRUE(backend) << error;
    EXPECT_TRUE(backend->present());
    EXPECT_EQ(backend->port(), "vcan0");
}

} // namespace
} // namespace vorn
