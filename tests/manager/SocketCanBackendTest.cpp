// The LIN drivers Linux presents as CAN network interfaces, each through its backend's seam
// against a double that answers as that driver does, checked as a client of the channel sees
// it; and a vcan interface when the machine has one.
#include "LinCanDriverDouble.h"
#include "SllinDriverDouble.h"

#include "manager/CanNetlink.h"
#include "manager/LinCanBackend.h"
#include "manager/LinRegistry.h"
#include "manager/MonotonicClock.h"
#include "manager/PortWatcher.h"
#include "manager/SllinBackend.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn {
namespace {

using test::LinCanDriverDouble;
using test::LinDriverDouble;
using test::SllinDriverDouble;

enum class Driver { LinCan, Sllin };

// `privileged` matters only to the lin-can double, and `mode` only to slLIN: any mode other than
// slave loads it as master.
std::unique_ptr<LinDriverDouble> makeDouble(Driver driver, FdWatchers& loop, uint8_t mode,
                                            bool privileged) {
    if (driver == Driver::LinCan) {
        return std::make_unique<LinCanDriverDouble>(loop, privileged);
    }
    // slLIN is master or slave as its module was loaded.
    return std::make_unique<SllinDriverDouble>(loop, mode != LinModeSlave);
}

// deviceNumber 4 and the interface name show up in the watcher's log lines, for example "device 4
// (interface lin0)".
DeviceConfig networkDevice(Driver driver) {
    DeviceConfig device;
    device.type = 3;
    device.deviceNumber = 4;
    device.channelCount = 1;
    device.name = "LIN interface";
    device.backend = driver == Driver::LinCan ? BackendKind::LinCan : BackendKind::Sllin;
    device.port = driver == Driver::LinCan ? "lin0" : "sllin0";
    return device;
}

// One channel on a driver double with two clients: one that drives it and one that listens
// with status frames on.
struct Bench {
    // The backend is taken from the double before the registry owns it, and `backend` keeps a raw
    // pointer for reading notices and presence. Both clients connect, the listener turns status
    // frames on, and the driving client initialises the channel at 19200 bit/s. settle then lets
    // the backend's first writes reach the double.
    Bench(Driver driver, uint8_t mode, bool privileged = true)
        : driver(driver), bus(makeDouble(driver, loop, mode, privileged)) {
        std::string error;
        auto owned = bus->backend(&error);
        EXPECT_TRUE(owned) << error;
        backend = owned.get();
        const uint64_t now = monotonicMicroseconds();
        EXPECT_EQ(registry.plugDevice(networkDevice(driver), now, std::move(owned)), LinErrOk);
        // The registry is new, so the plugged device is its only hardware.
        hw = registry.availableHardware().front();
        EXPECT_EQ(registry.registerClient("app", 0, Requester(1), &client), LinErrOk);
        EXPECT_EQ(registry.connectClient(client, hw, now), LinErrOk);
        EXPECT_EQ(registry.registerClient("listener", 0, Requester(1), &listener), LinErrOk);
        EXPECT_EQ(registry.connectClient(listener, hw, now), LinErrOk);
        EXPECT_EQ(registry.setClientParam(listener, ClientParamStatusFrames, 1, now), LinErrOk);
        EXPECT_EQ(registry.initializeHardware(client, hw, mode, 19200, now), LinErrOk);
        settle();
    }

    // Each round waits up to 2 ms for socket events, then runs the registry's time-driven work at
    // the current time. Answers from the double arrive through the loop, so both steps are needed.
    void settle(int rounds = 10) {
        for (int i = 0; i < rounds; ++i) {
            loop.waitAndDispatch(2);
            registry.advance(monotonicMicroseconds());
        }
    }

    // The frames and bus errors that reach the listener, until there are count of them (2 s
    // at most), and whatever else arrives while the loop settles.
    std::vector<TLinRcvMsg> receive(size_t count) {
        std::vector<TLinRcvMsg> messages;
        // 1000 rounds of at most 2 ms gives roughly the 2 s limit. The extra settle afterwards
        // catches any surplus message, so tests can assert exact counts, such as no second frame
        // for a reported publish.
        for (int i = 0; i < 1000 && messages.size() < count; ++i) {
            settle(1);
            take(&messages);
        }
        settle();
        take(&messages);
        return messages;
    }

    void take(std::vector<TLinRcvMsg>* messages) {
        TLinRcvMsg msg{};
        while (registry.read(listener, &msg) == LinErrOk) {
            // Turning status frames on brings bus-state messages, and these are dropped so only
            // frames and bus errors are counted.
            if (msg.Type != LinMsgBusState) {
                messages->push_back(msg);
            }
        }
    }

    uint32_t transmitted() const {
        std::vector<uint8_t> value;
        // A read that fails or comes back short leaves the upper bytes, or all bytes, zero. The
        // bytes are copied in host order.
        registry.clientParam(client, ClientParamTransmittedMessages, 4, &value);
        uint32_t count = 0;
        std::copy_n(value.begin(), std::min<size_t>(4, value.size()),
                    reinterpret_cast<uint8_t*>(&count));
        return count;
    }

    bool noticed(const std::string& part) const {
        const auto& notices = backend->notices();
        return std::any_of(notices.begin(), notices.end(), [&](const std::string& notice) {
            return notice.find(part) != std::string::npos;
        });
    }

    Driver driver;
    FdWatchers loop;
    LinRegistry registry;
    std::unique_ptr<LinDriverDouble> bus;
    ChannelBackend* backend = nullptr;
    THwHandle hw = 0;
    TClientHandle client = 0;   // initializes the channel, writes, requests, sets responses
    TClientHandle listener = 0; // sees what the bus carried (a sender never gets its own frames)
};

// The length is taken from the vector's size; every caller passes at most 8 bytes.
BusFrame frame(uint8_t id, std::vector<uint8_t> data) {
    BusFrame f;
    f.id = id;
    f.length = uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    return f;
}

std::vector<uint8_t> dataOf(const TLinRcvMsg& msg) {
    // Clamping to 8 keeps a bad Length from reading beyond Data.
    return std::vector<uint8_t>(msg.Data, msg.Data + std::min<uint8_t>(msg.Length, 8));
}

// The bus error must be the only message that reached the listener.
void expectError(const std::vector<TLinRcvMsg>& messages, uint8_t id, uint16_t error) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Type, LinMsgError);
    EXPECT_EQ(messages[0].FrameId, id);
    EXPECT_EQ(messages[0].ErrorCode, error);
}

struct Scenario {
    const char* name;
    uint8_t mode;
    std::function<void(Bench&)> run;
};

// Each scenario runs on a fresh Bench for each driver, in its own mode.
const Scenario kScenarios[] = {
    {"publish: the checksum model travels with the frame, the driver's report of it is no "
     "second frame",
     LinModeMaster,
     [](Bench& b) {
         ASSERT_EQ(b.registry.write(b.client, b.hw, frame(0x10, {0x11, 0x22})), LinErrOk);
         // A diagnostic frame always carries 8 bytes.
         const std::vector<uint8_t> diagnostic{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
         ASSERT_EQ(b.registry.write(b.client, b.hw, frame(0x3C, diagnostic)), LinErrOk);
         // Exactly two messages: the driver's report of each published frame must not turn into a
         // second delivery.
         const auto messages = b.receive(2);
         ASSERT_EQ(messages.size(), 2u);
         EXPECT_EQ(messages[0].Type, LinMsgStandard);
         EXPECT_EQ(messages[0].FrameId, 0x10);
         EXPECT_EQ(dataOf(messages[0]), std::vector<uint8_t>({0x11, 0x22}));
         ASSERT_EQ(b.bus->sent.size(), 2u);
         EXPECT_FALSE(b.bus->sent[0].headerOnly);
         EXPECT_TRUE(b.bus->sent[0].enhanced) << "signal frames use the enhanced checksum";
         // 0x3C is a diagnostic id, so it is sent classic even though the default model is
         // enhanced.
         EXPECT_FALSE(b.bus->sent[1].enhanced) << "diagnostic frames always the classic one";
         EXPECT_EQ(b.bus->sent[1].data, diagnostic);
     }},
    {"request answered by a node on the bus", LinModeMaster,
     [](Bench& b) {
         // Set before the request so the double answers the header with these bytes.
         b.bus->nodeAnswers[0x21] = std::vector<uint8_t>{0xA5, 0x5A};
         ASSERT_EQ(b.registry.requestFrame(b.client, b.hw, 0x21, 2), LinErrOk);
         const auto messages = b.receive(1);
         ASSERT_EQ(messages.size(), 1u);
         EXPECT_EQ(messages[0].Type, LinMsgStandard);
         EXPECT_EQ(messages[0].FrameId, 0x21);
         EXPECT_EQ(dataOf(messages[0]), std::vector<uint8_t>({0xA5, 0x5A}));
         ASSERT_EQ(b.bus->sent.size(), 1u);
         // A request reaches the double as an RTR header, so the double records no data.
         EXPECT_TRUE(b.bus->sent[0].headerOnly) << "the header alone, no zero data";
         EXPECT_TRUE(b.bus->sent[0].data.empty());
     }},
    {"request unanswered", LinModeMaster,
     [](Bench& b) {
         ASSERT_EQ(b.registry.requestFrame(b.client, b.hw, 0x22, 2), LinErrOk);
         // No node answer and no cached response means an rx timeout, which the client sees as no
         // response.
         expectError(b.receive(1), 0x22, LinBusErrNoResponse);
     }},
    {"checksum error", LinModeMaster,
     [](Bench& b) {
         b.bus->nodeAnswers[0x23] = std::vector<uint8_t>{0x01};
         // In the double, the checksum fault applies only to an id that has a node answer, so both
         // are set.
         b.bus->corruptChecksum[0x23] = true;
         ASSERT_EQ(b.registry.requestFrame(b.client, b.hw, 0x23, 1), LinErrOk);
         expectError(b.receive(1), 0x23, LinBusErrChecksum);
     }},
    {"framing error", LinModeMaster,
     [](Bench& b) {
         b.bus->badFraming[0x24] = true;
         ASSERT_EQ(b.registry.requestFrame(b.client, b.hw, 0x24, 1), LinErrOk);
         expectError(b.receive(1), 0x24, LinBusErrFraming);
     }},
    {"responder table set and changed: the driver answers from its copy", LinModeSlave,
     [](Bench& b) {
         // In slave mode a response goes into the driver's table. Enhanced is the default, and
         // switching the model to classic changes the held entry on the next setResponse. The
         // third, identical call must leave tableWrites as it was.
         ASSERT_EQ(b.registry.setResponse(b.client, b.hw, frame(0x30, {1, 2, 3})), LinErrOk);
         b.settle();
         EXPECT_EQ(b.bus->held(0x30), (LinDriverDouble::Held{true, {1, 2, 3}}));
         ASSERT_EQ(b.registry.setChecksumModel(b.client, b.hw, 0x30, LinChecksumClassic),
                   LinErrOk);
         ASSERT_EQ(b.registry.setResponse(b.client, b.hw, frame(0x30, {9})), LinErrOk);
         b.settle();
         EXPECT_EQ(b.bus->held(0x30), (LinDriverDouble::Held{false, {9}}));
         const int writes = b.bus->tableWrites;
         ASSERT_EQ(b.registry.setResponse(b.client, b.hw, frame(0x30, {9})), LinErrOk);
         b.settle();
         EXPECT_EQ(b.bus->tableWrites, writes) << "an unchanged entry is not sent again";

         // A header played from the bus makes the driver answer from its copy. The listener sees
         // the answer, and it counts as one frame transmitted by the client.
         b.bus->headerFromBus(0x30);
         auto messages = b.receive(1);
         ASSERT_EQ(messages.size(), 1u);
         EXPECT_EQ(messages[0].Type, LinMsgStandard);
         EXPECT_EQ(dataOf(messages[0]), std::vector<uint8_t>({9}));
         EXPECT_EQ(b.transmitted(), 1u) << "the answer counts as the client's";

         // Once removed, the entry is no longer held, so the next header draws a no-response
         // error.
         ASSERT_EQ(b.registry.removeResponse(b.client, b.hw, 0x30), LinErrOk);
         b.settle();
         EXPECT_FALSE(b.bus->held(0x30));
         b.bus->headerFromBus(0x30);
         expectError(b.receive(1), 0x30, LinBusErrNoResponse);
     }},
    {"mode switch", LinModeMaster,
     [](Bench& b) {
         // For slLIN the API calls succeed, but the backend changes nothing and only leaves
         // notices for the mode and the rate.
         if (b.driver == Driver::Sllin) {
             // The module's parameters decide: the manager says it cannot switch.
             ASSERT_EQ(b.registry.resetHardware(b.client, b.hw, monotonicMicroseconds()),
                       LinErrOk);
             ASSERT_EQ(b.registry.initializeHardware(b.client, b.hw, LinModeSlave, 10417,
                                                     monotonicMicroseconds()),
                       LinErrOk);
             b.settle();
             EXPECT_TRUE(b.noticed("cannot switch it"));
             EXPECT_TRUE(b.noticed("cannot set 10417 bit/s"));
             return;
         }
         // The lin-can double starts as a responder; the initialisation to master made it
         // commander with one restart.
         auto& device = static_cast<LinCanDriverDouble&>(*b.bus);
         EXPECT_TRUE(device.commander()) << "the responder the driver starts as became commander";
         EXPECT_EQ(device.bitRate(), 19200u);
         EXPECT_EQ(device.restarts, 1) << "set while down, applied when up";
         ASSERT_EQ(b.registry.resetHardware(b.client, b.hw, monotonicMicroseconds()), LinErrOk);
         ASSERT_EQ(b.registry.initializeHardware(b.client, b.hw, LinModeSlave, 10417,
                                                 monotonicMicroseconds()),
                   LinErrOk);
         b.settle();
         EXPECT_FALSE(device.commander());
         // The mode switch itself happens, but 10417 is not among the rates the driver offers, so
         // the rate stays at 19200 and a notice lists the allowed ones.
         EXPECT_EQ(device.bitRate(), 19200u) << "a rate the driver does not offer is not set";
         EXPECT_TRUE(b.noticed("only at 1200, 2400, 4800, 9600, 19200 bit/s"));
         ASSERT_EQ(b.registry.resetHardware(b.client, b.hw, monotonicMicroseconds()), LinErrOk);
         ASSERT_EQ(b.registry.initializeHardware(b.client, b.hw, LinModeSlave, 19200,
                                                 monotonicMicroseconds()),
                   LinErrOk);
         b.settle();
         // Restarts so far: 1 at startup and 2 for the switch to slave. Slave at 19200 changes
         // nothing, so the count stays at 2.
         EXPECT_EQ(device.restarts, 2) << "nothing to change, no restart";
     }},
    {"link down", LinModeMaster,
     [](Bench& b) {
         EXPECT_TRUE(b.backend->present());
         // Up to 200 rounds of at most 2 ms each for the backend to see that its peer is gone.
         b.bus->unplug();
         for (int i = 0; i < 200 && b.backend->present(); ++i) {
             b.settle(1);
         }
         EXPECT_FALSE(b.backend->present()) << "the interface went away";
     }},
};

class LinDriverTest : public ::testing::TestWithParam<Driver> {};

// A fresh Bench per scenario keeps the scenarios independent, and SCOPED_TRACE names the failing
// one.
TEST_P(LinDriverTest, EachScenarioAsTheClientSeesIt) {
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        Bench bench(GetParam(), scenario.mode);
        scenario.run(bench);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, LinDriverTest,
                         ::testing::Values(Driver::LinCan, Driver::Sllin),
                         [](const auto& info) {
                             // Gives the instantiated tests readable suffixes instead of parameter
                             // indices.
                             return info.param == Driver::LinCan ? "LinCan" : "Sllin";
                         });

TEST(LinCanBackendTest, WithoutCapNetAdminTheInterfaceKeepsItsModeAndSaysSoOnce) {
    // Built unprivileged, so the lin-can double does not change modes on request.
    Bench bench(Driver::LinCan, LinModeMaster, /*privileged=*/false);
    auto& device = static_cast<LinCanDriverDouble&>(*bench.bus);
    EXPECT_FALSE(device.commander());
    EXPECT_EQ(device.restarts, 0);
    EXPECT_TRUE(bench.noticed("needs CAP_NET_ADMIN"));
    // Counted before a second identical initialisation, to show that the refusal is not noted
    // again.
    const size_t notices = bench.backend->notices().size();
    ASSERT_EQ(bench.registry.resetHardware(bench.client, bench.hw, monotonicMicroseconds()),
              LinErrOk);
    ASSERT_EQ(bench.registry.initializeHardware(bench.client, bench.hw, LinModeMaster, 19200,
                                                monotonicMicroseconds()),
              LinErrOk);
    bench.settle();
    EXPECT_EQ(bench.backend->notices().size(), notices) << "the same refusal is one notice";
    EXPECT_EQ(device.refusedRequests, 0);
}

// Just after initialisation no id holds a response, since held looks only at cached responses.
// Even so, 0x05 set to classic goes out classic while 0x06 keeps the enhanced default, so each
// id's model reached the cache first.
TEST(SllinBackendTest, EveryIdsChecksumModelReachesTheFrameCacheBeforeTheFirstFrame) {
    Bench bench(Driver::Sllin, LinModeMaster);
    for (uint8_t id = 0; id < 64; ++id) {
        SCOPED_TRACE(int(id));
        EXPECT_FALSE(bench.bus->held(id));
    }
    ASSERT_EQ(bench.registry.setChecksumModel(bench.client, bench.hw, 0x05, LinChecksumClassic),
              LinErrOk);
    ASSERT_EQ(bench.registry.write(bench.client, bench.hw, frame(0x05, {7})), LinErrOk);
    ASSERT_EQ(bench.registry.write(bench.client, bench.hw, frame(0x06, {7})), LinErrOk);
    bench.receive(2);
    ASSERT_EQ(bench.bus->sent.size(), 2u);
    EXPECT_FALSE(bench.bus->sent[0].enhanced);
    EXPECT_TRUE(bench.bus->sent[1].enhanced) << "without LIN_CHECKSUM_EXTENDED it goes classic";
}

// What comes back on the netlink socket is read within its bounds: a message that claims more
// than it holds ends the list, what came before it stays.
TEST(CanNetlinkTest, MalformedAnswersEndTheListWithoutReadingBeyondThem) {
    // Builds an NLMSG_ERROR whose error field is stored negated, as the test later expects
    // parseAnswers to report EPERM as positive. A nonzero `claimed` overrides nlmsg_len so the
    // message can lie about its size.
    const auto ack = [](uint32_t seq, int error, uint32_t claimed = 0) {
        std::vector<uint8_t> out(NLMSG_LENGTH(sizeof(nlmsgerr)));
        auto* header = reinterpret_cast<nlmsghdr*>(out.data());
        header->nlmsg_len = claimed ? claimed : uint32_t(out.size());
        header->nlmsg_type = NLMSG_ERROR;
        header->nlmsg_seq = seq;
        reinterpret_cast<nlmsgerr*>(NLMSG_DATA(header))->error = -error;
        return out;
    };
    // Builds an RTM_NEWLINK with one IFLA_LINKINFO attribute in a slot of 4 payload bytes.
    // attributeLength 200 overruns the message; 2 is smaller than the attribute header itself.
    const auto link = [](uint32_t seq, uint16_t attributeLength) {
        std::vector<uint8_t> out(NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_SPACE(4));
        auto* header = reinterpret_cast<nlmsghdr*>(out.data());
        header->nlmsg_len = uint32_t(out.size());
        header->nlmsg_type = RTM_NEWLINK;
        header->nlmsg_seq = seq;
        auto* rta = reinterpret_cast<rtattr*>(out.data() + NLMSG_LENGTH(sizeof(ifinfomsg)));
        rta->rta_type = IFLA_LINKINFO;
        rta->rta_len = attributeLength;
        return out;
    };
    const auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In the expected counts, messages before a bad one are kept, as in the first acknowledgement.
    // A link with a bad attribute still counts as an answer but yields no CAN facts.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t answers;
    } cases[] = {
        {"nothing", {}, 0},
        {"a few bytes", {1, 2, 3}, 0},
        {"an acknowledgement, then one that claims more than the datagram",
         join(ack(1, 0), ack(2, 0, 4096)), 1},
        {"an error too short for its nlmsgerr", ack(3, 0, NLMSG_LENGTH(2)), 0},
        {"a link whose attribute claims more than the message", link(4, 200), 1},
        {"a link whose attribute is shorter than its header", link(5, 2), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answers = cannetlink::parseAnswers(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(answers.size(), c.answers);
        for (const auto& answer : answers) {
            // None of these byte strings holds usable link info, so no answer may be taken for a
            // CAN interface.
            EXPECT_FALSE(answer.facts.isCan);
        }
    }
    // A well-formed refusal: sequence number and error come back as sent, with the error positive.
    const auto bytes = ack(9, EPERM);
    const auto refused = cannetlink::parseAnswers(bytes.data(), bytes.size());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].seq, 9u);
    EXPECT_EQ(refused[0].error, EPERM);
}

// An interface that goes away unplugs its channel; it is plugged again once it opens.
TEST(SocketCanBackendTest, AnInterfaceGoingDownUnplugsItsChannelUntilItIsUpAgain) {
    // The factory handed to PortWatcher builds a fresh double on each open, and while `up` is
    // false it fails with an error instead.
    for (const Driver driver : {Driver::LinCan, Driver::Sllin}) {
        SCOPED_TRACE(driver == Driver::LinCan ? "lin-can" : "sllin");
        FdWatchers loop;
        LinRegistry registry;
        std::string log;
        bool up = true;
        std::unique_ptr<LinDriverDouble> bus;
        PortWatcher ports(
            registry, loop, [&](const std::string& line) { log += line + "\n"; },
            [&](const DeviceConfig&, std::string* error) -> std::unique_ptr<ChannelBackend> {
                if (!up) {
                    *error = "interface is down";
                    return nullptr;
                }
                bus = makeDouble(driver, loop, LinModeMaster, true);
                return bus->backend(error);
            });
        const DeviceConfig device = networkDevice(driver);
        uint64_t now = monotonicMicroseconds();
        ports.add(device, now);
        ASSERT_EQ(registry.availableHardware().size(), 1u) << log;
        const THwHandle hw = registry.availableHardware().front();
        TClientHandle client = 0;
        ASSERT_EQ(registry.registerClient("app", 0, Requester(1), &client), LinErrOk);
        ASSERT_EQ(registry.connectClient(client, hw, now), LinErrOk);

        // Cleared before the unplug, so a reopen attempted while the loop runs fails.
        up = false;
        bus->unplug();
        // Up to 500 rounds drive the loop, the registry and the watcher until the channel is
        // unplugged.
        for (int i = 0; i < 500 && !registry.availableHardware().empty(); ++i) {
            loop.waitAndDispatch(2);
            now = monotonicMicroseconds();
            registry.advance(now);
            ports.poll(now);
        }
        const std::string name = "device 4 (interface " + device.port + ")";
        EXPECT_TRUE(registry.availableHardware().empty()) << log;
        EXPECT_NE(log.find(name + " is gone"), std::string::npos) << log;
        std::vector<uint8_t> channels;
        ASSERT_EQ(registry.clientParam(client, ClientParamConnectedHardware, 512, &channels),
                  LinErrOk);
        // Once the channel is gone, the client's connected hardware comes back as two zero bytes.
        EXPECT_EQ(channels, std::vector<uint8_t>({0, 0})) << "its client was taken off";

        // One retry period later the watcher tries again; the factory refuses, and the refusal is
        // logged.
        ports.poll(now + PortWatcher::kRetryUs);
        EXPECT_TRUE(registry.availableHardware().empty());
        EXPECT_NE(log.find("cannot be opened: interface is down"), std::string::npos) << log;
        up = true;
        // Two retry periods on, the interface is up again, so the retry opens it and plugs the
        // channel.
        ports.poll(now + 2 * PortWatcher::kRetryUs);
        EXPECT_EQ(registry.availableHardware().size(), 1u) << log;
        EXPECT_NE(log.find(name + " opened and plugged"), std::string::npos) << log;
    }
}

TEST(SocketCanBackendTest, OpensAVcanInterface) {
    // Needs a real vcan0, so the test is skipped rather than failed when the machine has none.
    if (::if_nametoindex("vcan0") == 0) {
        GTEST_SKIP() << "this machine has no vcan0 interface (ip link add vcan0 type vcan; "
                        "ip link set vcan0 up)";
    }
    FdWatchers loop;
    std::string error;
    auto backend = SllinBackend::open("vcan0", loop, &error);
    // An error starting with "no CAN sockets" means the kernel lacks AF_CAN, which is also a
    // reason to skip.
    if (!backend && error.rfind("no CAN sockets", 0) == 0) {
        GTEST_SKIP() << "the kernel offers no AF_CAN sockets: " << error;
    }
    ASSERT_TRUE(backend) << error;
    EXPECT_TRUE(backend->present());
    EXPECT_EQ(backend->port(), "vcan0");
}

} // namespace
} // namespace vorn
