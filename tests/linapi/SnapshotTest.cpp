// The read path from the manager's shared-memory snapshot: consistency under a
// busy writer, answers equal to the socket's, and what happens when the
// manager dies or restarts (a manager that hangs: StallTest).
#include "ManagerFixture.h"
#include "SocketRelay.h"

#include "linapi/ManagerLink.h"
#include "linapi/Protocol.h"
#include "linapi/SnapshotReader.h"
#include "manager/LinRegistry.h"
#include "manager/SnapshotPublisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vorn::test::ManagerFixture;
using Clock = std::chrono::steady_clock;

// ---- Consistency under a writer ----

vorn::DeviceConfig device(int number, int channels) {
    // Type 1 with the given number and channel count, named "device <n>".
    vorn::DeviceConfig d;
    d.type = 1;
    d.deviceNumber = number;
    d.channelCount = channels;
    d.name = "device " + std::to_string(number);
    return d;
}

// "<n>-<n>-<n>": a torn name mixes two generations.
std::string generationName(int n) {
    // For example, 7 gives "7-7-7".
    const std::string part = std::to_string(n);
    return part + "-" + part + "-" + part;
}

// True only for three equal, non-empty parts. "12-12-13" fails. "1-1" fails because the third
// getline finds nothing. "1-1-1-1" fails because the third part is "1-1".
bool isGenerationName(const char* text) {
    std::istringstream in(text);
    std::string a, b, c;
    return std::getline(in, a, '-') && std::getline(in, b, '-') && std::getline(in, c) &&
           !a.empty() && a == b && b == c;
}

// An absent record passes; a present one must match its check value over its body.
bool recordVerifies(const std::optional<vorn::SnapshotReader::Record>& record) {
    return !record || vorn::snapshot::recordCheck(record->body.data(), record->body.size()) ==
                          record->check;
}

// The writer does not pause between updates: far more than the manager's
// pace, so that readers keep running into records being written.
TEST(SnapshotConsistency, ReadersNeverSeeATornValueWhileTheWriterKeepsWriting) {
    // Two four-channel devices give the eight channels. The eight clients all start named "0-0-0".
    constexpr int kSteps = 20000;
    constexpr int kClients = 8;
    constexpr THwHandle kChannels = 8;
    vorn::LinRegistry registry;
    uint64_t now = 1'000'000;
    ASSERT_EQ(registry.plugDevice(device(1, 4), now), LinErrOk);
    ASSERT_EQ(registry.plugDevice(device(2, 4), now), LinErrOk);
    for (int i = 0; i < kClients; ++i) {
        TClientHandle client = 0;
        ASSERT_EQ(registry.registerClient(generationName(0), 0, 1, &client), LinErrOk);
    }
    vorn::SnapshotPublisher publisher;
    ASSERT_TRUE(publisher.ok());
    publisher.publish(registry, now, true);
    // The reader attaches to a duplicate of the publisher's descriptor, so the publisher keeps its
    // own.
    auto reader = vorn::SnapshotReader::attach(::fcntl(publisher.descriptor(), F_DUPFD_CLOEXEC, 0));
    ASSERT_TRUE(reader);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int step = 1; step <= kSteps; ++step) {
            // Replace one client: same handle, a new name, connected to the
            // first (step % 8) channels in order.
            const auto handle = static_cast<TClientHandle>(step % kClients + 1);
            vorn::ConnectionId owner = 0;
            registry.removeClient(handle, &owner);
            TClientHandle client = 0;
            registry.registerClient(generationName(step), uint64_t(step), 1, &client);
            for (THwHandle hw = 1; hw <= step % kChannels; ++hw) {
                registry.connectClient(client, hw, now);
            }
            registry.setClientParam(client, ClientParamStatusFrames, step % 2, now);
            now += 1000;
            // Each step advances the clock by 1000, publishes, and then sends a heartbeat.
            publisher.publish(registry, now);
            publisher.heartbeat(now);
        }
        done = true;
    });

    // torn counts every inconsistency a reader finds. values counts successful reads, so a pass
    // cannot come from readers that never got an answer.
    std::atomic<long> torn{0}, values{0};
    const auto read = [&] {
        while (!done) {
            for (TClientHandle c = 1; c <= kClients; ++c) {
                torn += !recordVerifies(reader->clientRecord(c));
                char name[49];
                if (reader->clientParam(c, ClientParamName, name, sizeof name) == LinErrOk) {
                    torn += !isGenerationName(name);
                    ++values;
                }
                // The value is a 16-bit count followed by 16-bit handles. Because the writer
                // connects channels in order, the list must be exactly 1, 2, ... count.
                uint8_t list[512];
                if (reader->clientParam(c, ClientParamConnectedHardware, list, sizeof list) ==
                    LinErrOk) {
                    uint16_t count = 0;
                    std::memcpy(&count, list, 2);
                    for (uint16_t i = 0; i < count; ++i) {
                        THwHandle hw = 0;
                        std::memcpy(&hw, list + 2 + 2 * i, 2);
                        torn += hw != i + 1;
                    }
                    ++values;
                }
            }
            for (THwHandle hw = 1; hw <= kChannels; ++hw) {
                torn += !recordVerifies(reader->channelRecord(hw));
                TLinStatusRecord status{};
                values += reader->status(hw, &status) == LinErrOk;
            }
            torn += !recordVerifies(reader->hardwareListRecord());
        }
    };
    // Two readers run against the single writer, and both stop once done is set.
    std::thread reader1(read), reader2(read);
    writer.join();
    reader1.join();
    reader2.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(values.load(), 0);
}

TEST(SnapshotConsistency, ADescriptorThatIsNoSnapshotIsRefused) {
    // An invalid descriptor, a regular device file, and below that an unsealed memfd of 1 MiB.
    EXPECT_FALSE(vorn::SnapshotReader::attach(-1));
    EXPECT_FALSE(vorn::SnapshotReader::attach(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
    // The right size but not sealed: it could shrink under the reader.
    const int fd = ::memfd_create("not-a-snapshot", MFD_CLOEXEC);
    ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
    EXPECT_FALSE(vorn::SnapshotReader::attach(fd));
}

// A true copy of a published snapshot, sealed as a kernel before 5.1 could
// seal it: any holder could open it again for writing, so it is refused.
TEST(SnapshotConsistency, ASnapshotOthersCouldWriteIsRefused) {
    vorn::SnapshotPublisher publisher;
    ASSERT_TRUE(publisher.ok());
    // Reads the publisher's whole content with pread, so that it can be written into new memfds.
    struct stat info {};
    ASSERT_EQ(::fstat(publisher.descriptor(), &info), 0);
    std::vector<uint8_t> content(static_cast<size_t>(info.st_size));
    ASSERT_EQ(::pread(publisher.descriptor(), content.data(), content.size(), 0),
              ssize_t(content.size()));
    const struct {
        const char* what;
        int seals;
        bool attaches;
    } cases[] = {
        {"no future-write seal", F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL, false},
        {"every seal", F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The memfd is created with sealing allowed, filled with the copy, and then sealed as the
        // case says.
        const int fd = ::memfd_create("copy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        ASSERT_EQ(::pwrite(fd, content.data(), content.size(), 0), ssize_t(content.size()));
        ASSERT_EQ(::fcntl(fd, F_ADD_SEALS, c.seals), 0);
        EXPECT_EQ(vorn::SnapshotReader::attach(fd) != nullptr, c.attaches);
    }
}

// ---- Against a running manager ----

// Whether this process maps the manager's snapshot.
bool snapshotMapped() {
    // A memfd mapping shows its name in /proc/self/maps, so the snapshot is found by name there.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("vorn-manager-snapshot") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Asks the manager over a connection of its own, as the library did before
// it had a snapshot: the reference for every answer.
class SocketReference {
public:
    // Connects a new Unix stream socket. The path is cut to one byte short of sun_path, which
    // leaves the zero-filled terminator. ok() is false when connect fails.
    explicit SocketReference(const std::string& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_ok = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~SocketReference() { ::close(m_fd); }
    bool ok() const { return m_ok; }

    // The result code and the value blob of a parameter query.
    std::pair<TLinError, std::vector<uint8_t>> param(vorn::wire::Op op, unsigned handle,
                                                     uint16_t code, uint16_t size) {
        std::vector<uint8_t> request;
        vorn::wire::PayloadWriter w(request);
        if (op == vorn::wire::Op::GetClientParam) {
            w.u8(static_cast<uint8_t>(handle));
        } else {
            w.u16(static_cast<uint16_t>(handle));
        }
        w.u16(code);
        w.u16(size);
        const auto answer = ask(op, request);
        vorn::wire::PayloadReader r(answer);
        const TLinError result = r.u32();
        return {result, r.blob()};
    }

    // Sends one message and feeds the assembler from recv until a whole answer is ready. It
    // returns an empty payload if the peer closes or recv fails first.
    std::vector<uint8_t> ask(vorn::wire::Op op, const std::vector<uint8_t>& request) {
        const auto message = vorn::wire::encodeMessage(static_cast<uint16_t>(op), request);
        ::send(m_fd, message.data(), message.size(), MSG_NOSIGNAL);
        vorn::wire::MessageAssembler assembler;
        vorn::wire::Message answer;
        uint8_t buffer[8192];
        while (assembler.next(&answer) != vorn::wire::MessageAssembler::Status::Ready) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return {};
            }
            assembler.append(buffer, static_cast<size_t>(n));
        }
        return answer.payload;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// The fill byte that shows which parts of a buffer a call did not write.
constexpr uint8_t kUntouched = 0xCC;

// One parameter query both ways: same code, same bytes, nothing written past
// the value (nothing at all on failure).
void expectSameAnswer(SocketReference& socket, bool client, unsigned handle, uint16_t code,
                      uint16_t size) {
    const auto op = client ? vorn::wire::Op::GetClientParam : vorn::wire::Op::GetHardwareParam;
    const auto [expectedResult, expectedValue] = socket.param(op, handle, code, size);
    // Sixteen spare bytes past size catch any write beyond the caller's buffer.
    std::vector<uint8_t> buffer(size + 16u, kUntouched);
    const TLinError result =
        client ? LIN_GetClientParam(static_cast<TClientHandle>(handle), code, buffer.data(), size)
               : LIN_GetHardwareParam(static_cast<THwHandle>(handle), code, buffer.data(), size);
    const std::string what = std::string(client ? "client " : "hardware ") +
                             std::to_string(handle) + " code " + std::to_string(code) + " size " +
                             std::to_string(size);
    ASSERT_EQ(result, expectedResult) << what;
    // On success exactly the socket's blob must be there; on failure not a byte may be written.
    const size_t written = result == LinErrOk ? expectedValue.size() : 0;
    EXPECT_TRUE(std::equal(expectedValue.begin(), expectedValue.begin() + written, buffer.begin()))
        << what;
    EXPECT_TRUE(std::all_of(buffer.begin() + written, buffer.end(),
                            [](uint8_t b) { return b == kUntouched; }))
        << what;
}

// The read-only calls come from the mapped snapshot, or, where the socket
// carries no descriptors (forwarded), from copies of it fetched in one request.
enum class ReadPath { Mapping, Copy };

class SnapshotApiTest : public ::testing::Test {
protected:
    void SetUp() override { start(ReadPath::Mapping); }
    // On the copy path, a relay between a forwarded socket and the manager's is put in place, and
    // the library is pointed at it through VORN_MANAGER_SOCKET before the manager starts.
    void start(ReadPath path) {
        m_path = path;
        if (path == ReadPath::Copy) {
            relay = std::make_unique<vorn::test::SocketRelay>(lin.directory() + "/forwarded.sock",
                                                              lin.socketPath());
            ASSERT_TRUE(relay->ok());
            setenv("VORN_MANAGER_SOCKET", relay->path().c_str(), 1);
        }
        ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    }
    void TearDown() override {
        // Resumed first, so that a paused manager can still be stopped.
        lin.resumeManager();
        if (lin.managerRunning()) {
            EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
        }
    }

    // Whether the library reads from a snapshot: mapped, or copies arrive.
    bool readsFromSnapshot() const {
        // On the copy path, this counts the CopySnapshot requests the relay has passed on.
        return m_path == ReadPath::Mapping ? snapshotMapped()
                                           : relay->requests(vorn::wire::Op::CopySnapshot) > 0;
    }
    // Read-only queries that went over the socket one by one.
    uint64_t queriesAskedOneByOne() const {
        using vorn::wire::Op;
        // On the mapping path there is no relay, so this is always 0 there.
        if (!relay) {
            return 0;
        }
        uint64_t total = 0;
        for (Op op : {Op::GetAvailableHardware, Op::GetHardwareParam, Op::GetClientParam,
                      Op::GetStatus, Op::GetTargetTime}) {
            total += relay->requests(op);
        }
        return total;
    }

    ManagerFixture lin;
    std::unique_ptr<vorn::test::SocketRelay> relay;

private:
    ReadPath m_path = ReadPath::Mapping;
};

class SnapshotReadPathTest : public SnapshotApiTest,
                             public ::testing::WithParamInterface<ReadPath> {
protected:
    void SetUp() override { start(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Both, SnapshotReadPathTest,
                         ::testing::Values(ReadPath::Mapping, ReadPath::Copy),
                         [](const auto& info) {
                             return info.param == ReadPath::Mapping ? "Mapping" : "Copy";
                         });

TEST_P(SnapshotReadPathTest, AnswersEqualTheSocketsForEveryCodeAndBufferSize) {
    TClientHandle a = 0, b = 0;
    // Two clients with differing values, one of them with a 48-character name. They are connected,
    // filtered, initialized and set to send status frames, so that many parameters differ from
    // their defaults.
    ASSERT_EQ(LIN_RegisterClient("alpha", 0xFFFFFFFF80001234u, &a), LinErrOk);
    ASSERT_EQ(LIN_RegisterClient(std::string(48, 'n').c_str(), 7, &b), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(a, 1), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(a, 2), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(b, 1), LinErrOk);
    ASSERT_EQ(LIN_SetClientFilter(a, 1, 0x0F0F), LinErrOk);
    ASSERT_EQ(LIN_InitializeHardware(a, 1, LinModeMaster, 19200), LinErrOk);
    ASSERT_EQ(LIN_SetClientParam(a, ClientParamStatusFrames, 1), LinErrOk);
    // A header nobody answers: a bus error, so the error counters are not all zero.
    ASSERT_EQ(LIN_RequestFrame(a, 1, 0x22, 2), LinErrOk);
    // Counter index is the bus error kind minus one.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        uint32_t counts[LIN_BUS_ERROR_KINDS] = {};
        return LIN_GetHardwareParam(1, HwParamErrorCounters, counts, sizeof counts) == LinErrOk &&
               counts[LinBusErrNoResponse - 1] == 1;
    }));
    TLinVersion version{};
    // This runs before the check that the calls come from a snapshot. On the copy path that check
    // counts the relay's CopySnapshot requests.
    ASSERT_EQ(LIN_GetVersion(&version), LinErrOk);
    ASSERT_TRUE(readsFromSnapshot()) << "the calls below must come from the snapshot";
    // The relay's count of read-only queries so far. Any query that went over the socket one by
    // one during the comparisons would raise it.
    const uint64_t queriesBefore = queriesAskedOneByOne();

    // The reference connects straight to the manager's socket and bypasses the relay, so its
    // queries are not counted.
    SocketReference socket(lin.socketPath());
    ASSERT_TRUE(socket.ok());
    const std::vector<uint16_t> sizes{0, 1, 2, 3, 4, 5, 7, 8, 9, 23, 24, 48, 49, 255, 256, 512};
    // Handles 1, 2 and 4 exist among the four default channels. Handles 0, 5, 255, 1024 and 65535
    // do not.
    for (unsigned hw : {1u, 2u, 4u, 0u, 5u, 255u, 1024u, 65535u}) {
        for (uint16_t code : {1, 2, 3, 4, 5, 6, 7, 13, 15, 20, 0, 8, 99}) {
            for (uint16_t size : sizes) {
                expectSameAnswer(socket, false, hw, code, size);
            }
        }
    }
    for (unsigned client : {unsigned(a), unsigned(b), 0u, 3u, 255u}) {
        for (uint16_t code : {1, 2, 3, 4, 5, 6, 7, 0, 8, 99}) {
            for (uint16_t size : sizes) {
                expectSameAnswer(socket, true, client, code, size);
            }
        }
    }
    // The status answer is the result followed by mode, bus state and free send queue as single
    // bytes, then the handle as 16 bits. For target time only the result is compared.
    for (unsigned hw : {1u, 4u, 0u, 5u}) {
        std::vector<uint8_t> request;
        vorn::wire::PayloadWriter(request).u16(static_cast<uint16_t>(hw));
        const auto answer = socket.ask(vorn::wire::Op::GetStatus, request);
        vorn::wire::PayloadReader expected(answer);
        TLinStatusRecord status{};
        const TLinError result = LIN_GetStatus(static_cast<THwHandle>(hw), &status);
        ASSERT_EQ(result, expected.u32()) << hw;
        if (result == LinErrOk) {
            EXPECT_EQ(status.Mode, expected.u8());
            EXPECT_EQ(status.BusState, expected.u8());
            EXPECT_EQ(status.FreeSendQueue, expected.u8());
            EXPECT_EQ(status.HwHandle, expected.u16());
        }
        TLinTargetTime time = 0;
        EXPECT_EQ(LIN_GetTargetTime(static_cast<THwHandle>(hw), &time), result) << hw;
    }
    for (uint16_t size : {0, 1, 2, 4, 6, 8, 512}) {
        const auto answer = socket.ask(vorn::wire::Op::GetAvailableHardware, {});
        vorn::wire::PayloadReader expected(answer);
        ASSERT_EQ(expected.u32(), LinErrOk);
        const uint16_t total = expected.u16();
        std::vector<THwHandle> buffer(size / 2 + 4, 0xCCCC);
        int32_t count = -1;
        ASSERT_EQ(LIN_GetAvailableHardware(buffer.data(), size, &count), LinErrOk);
        // The handles that fit are written, size / 2 of them at most. For example, size 6 with
        // four channels gives 3.
        ASSERT_EQ(count, std::min<int32_t>(total, size / 2)) << size;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(buffer[size_t(i)], expected.u16());
        }
        // The buffer has room for size / 2 + 4 entries, so the slot at count exists and must still
        // hold the fill value.
        EXPECT_EQ(buffer[size_t(count)], 0xCCCC) << "nothing past the handles written";
    }
    EXPECT_EQ(queriesAskedOneByOne(), queriesBefore);
}

TEST_P(SnapshotReadPathTest, AClientReadsItsOwnChangeInItsNextCall) {
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient("self", 0, &client), LinErrOk);
    char name[49] = {};
    EXPECT_EQ(LIN_GetClientParam(client, ClientParamName, name, sizeof name), LinErrOk);
    EXPECT_STREQ(name, "self");
    // Each round connects to one of hardware 1 to 4 and then disconnects, and it alternates status
    // frames. The read right after each change must already show it.
    for (int round = 0; round < 50; ++round) {
        const THwHandle hw = static_cast<THwHandle>(round % 4 + 1);
        ASSERT_EQ(LIN_ConnectClient(client, hw), LinErrOk);
        uint8_t list[512] = {};
        ASSERT_EQ(LIN_GetClientParam(client, ClientParamConnectedHardware, list, sizeof list),
                  LinErrOk);
        EXPECT_EQ(list[0], 1) << round;
        uint8_t clients[256] = {};
        ASSERT_EQ(LIN_GetHardwareParam(hw, HwParamConnectedClients, clients, sizeof clients),
                  LinErrOk);
        EXPECT_EQ(clients[0], 1) << round;
        ASSERT_EQ(LIN_DisconnectClient(client, hw), LinErrOk);
        ASSERT_EQ(LIN_GetHardwareParam(hw, HwParamConnectedClients, clients, sizeof clients),
                  LinErrOk);
        EXPECT_EQ(clients[0], 0) << round;

        ASSERT_EQ(LIN_SetClientParam(client, ClientParamStatusFrames, round % 2), LinErrOk);
        int32_t frames = -1;
        ASSERT_EQ(LIN_GetClientParam(client, ClientParamStatusFrames, &frames, 4), LinErrOk);
        EXPECT_EQ(frames, round % 2) << round;
    }
    // A fifth channel plugged late must appear in the next list.
    ASSERT_EQ(lin.plugDevice(9, 2, 1, "late"), LinErrOk);
    THwHandle handles[16];
    int32_t count = 0;
    ASSERT_EQ(LIN_GetAvailableHardware(handles, sizeof handles, &count), LinErrOk);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(LIN_RemoveClient(client), LinErrOk);
    EXPECT_EQ(LIN_GetClientParam(client, ClientParamName, name, sizeof name), LinErrBadHandle);
    EXPECT_TRUE(readsFromSnapshot());
    // Zero on both paths: the mapping path has no relay at all.
    EXPECT_EQ(queriesAskedOneByOne(), 0u);
}

class SnapshotCopyPathTest : public SnapshotApiTest {
protected:
    void SetUp() override { start(ReadPath::Copy); }
};

// The reads of a poll share the copy its service check fetched: only a copy that has aged
// (100 ms) is fetched again, however soon after a fetch the reads come.
TEST_F(SnapshotCopyPathTest, ReadsRightAfterAFetchShareItsCopy) {
    using namespace std::chrono;
    // The copy's maximum age, converted from microseconds to milliseconds.
    constexpr uint64_t kCopyMaxAgeMs = vorn::SocketManagerLink::kCopyMaxAgeUs / 1000;
    TLinVersion version{};
    // Each poll is one service check followed by 100 status reads. It may fetch at most 2 copies
    // plus one for every age period that passed. For example, a poll of 250 ms allows 4 with an
    // age of 100 ms.
    for (int poll = 0; poll < 20; ++poll) {
        const auto started = steady_clock::now();
        const uint64_t fetchesBefore = relay->requests(vorn::wire::Op::CopySnapshot);
        ASSERT_EQ(LIN_GetVersion(&version), LinErrOk);
        for (int read = 0; read < 100; ++read) {
            TLinStatusRecord status{};
            ASSERT_EQ(LIN_GetStatus(1, &status), LinErrOk);
        }
        const auto elapsedMs =
            uint64_t(duration_cast<milliseconds>(steady_clock::now() - started).count());
        EXPECT_LE(relay->requests(vorn::wire::Op::CopySnapshot) - fetchesBefore,
                  2 + elapsedMs / kCopyMaxAgeMs)
            << "poll " << poll << ", " << elapsedMs << " ms";
    }
    EXPECT_EQ(queriesAskedOneByOne(), 0u);
}

// Every read-only call, for the gone-manager checks.
std::vector<TLinError> everyReadOnlyCall() {
    TLinVersion version{};
    THwHandle handles[8];
    int32_t count = 0;
    char text[49];
    TLinStatusRecord status{};
    TLinTargetTime time = 0;
    return {LIN_GetVersion(&version),
            LIN_GetAvailableHardware(handles, sizeof handles, &count),
            LIN_GetHardwareParam(1, HwParamName, text, sizeof text),
            LIN_GetClientParam(1, ClientParamName, text, sizeof text),
            LIN_GetStatus(1, &status),
            LIN_GetTargetTime(1, &time)};
}

// Returns "?" when the query fails.
std::string hardwareName(THwHandle hw) {
    char name[49] = {};
    return LIN_GetHardwareParam(hw, HwParamName, name, sizeof name) == LinErrOk ? name : "?";
}

TEST(SnapshotServiceTest, AGoneManagerAnswers1002AndARestartedOneFreshValues) {
    ManagerFixture lin("[device]\ntype = 1\ndevice-number = 1\nchannels = 2\nname = first\n");
    // Rewrites hardware.conf with the same device and a new name, which a manager started
    // afterwards reads.
    const auto rename = [&](const std::string& name) {
        std::ofstream(lin.directory() + "/hardware.conf")
            << "[device]\ntype = 1\ndevice-number = 1\nchannels = 2\nname = " << name << "\n";
    };
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    EXPECT_EQ(hardwareName(1), "first");
    ASSERT_TRUE(snapshotMapped());

    // After the kill, every read-only call must return LinErrServiceUnavailable, and the old
    // mapping must be gone.
    lin.killManager();
    for (TLinError result : everyReadOnlyCall()) {
        EXPECT_EQ(result, LinErrServiceUnavailable);
    }
    EXPECT_FALSE(snapshotMapped()) << "the dead manager's snapshot is dropped";

    // A manager restarted with the new configuration must answer with the new name on the very
    // next call.
    rename("second");
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    EXPECT_EQ(hardwareName(1), "second");

    // A clean stop, and a restart before anyone asked in between.
    ASSERT_TRUE(lin.stopManager());
    rename("third");
    ASSERT_TRUE(lin.startManager()) << lin.managerLog();
    EXPECT_EQ(hardwareName(1), "third");
    EXPECT_TRUE(snapshotMapped());
}

} // namespace
