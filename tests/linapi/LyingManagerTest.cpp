// A manager that lies: about the descriptors it hands out, the values it
// answers, or by answering nothing at all. Each lie gets a clear error from the
// library, never a wait, and vorn-client stays stoppable by its signals.
#include "FakeManager.h"
#include "ManagerFixture.h"

#include "linapi/Protocol.h"
#include "linapi/ReceiveRing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vorn::test::FakeManager;
using vorn::test::ManagerFixture;
namespace wire = vorn::wire;

// Gives an op enumerator as the 16-bit code that is carried on the wire and passed to
// FakeManager's responder and attacher.
uint16_t op(wire::Op o) {
    return static_cast<uint16_t>(o);
}

// What an honest manager with one channel and one client would answer, for the lies to depart from.
std::vector<uint8_t> honestAnswer(uint16_t code, const std::vector<uint8_t>& request) {
    // Unless a case returns early, the answer is LinErrOk with whatever was written into data; any
    // op not listed gets OK with no data.
    std::vector<uint8_t> data;
    wire::PayloadWriter w(data);
    wire::PayloadReader r(request);
    // Writes a 32-bit value as a four-byte blob, the form the plain parameter answers take.
    const auto int32Blob = [&](int32_t value) { w.blob(&value, sizeof value); };
    switch (static_cast<wire::Op>(code)) {
    case wire::Op::OpenSnapshot:
    case wire::Op::CopySnapshot:
        return FakeManager::answer(code, LinErrIllegalParameter);
    case wire::Op::GetVersion:
        // Four 16-bit parts; the "version cut short" lie below sends only two bytes of them.
        for (uint16_t part : {3, 0, 0, 1}) {
            w.u16(part);
        }
        break;
    case wire::Op::GetAvailableHardware:
        // A count of one, then channel handle 1. The list lies use the same layout: {1, 0, 0x95,
        // 0x03} is one handle, 917.
        w.u16(1);
        w.u16(1);
        break;
    case wire::Op::GetHardwareParam: {
        // The request carries a 16-bit channel handle before the 16-bit parameter; the handle is
        // skipped because only one channel is answered for.
        r.u16();
        const uint16_t param = r.u16();
        if (param == HwParamName) {
            // Six bytes, so the NUL travels with the name.
            w.blob("bench", 6);
        } else if (param == HwParamConnectedClients) {
            // A count of one followed by client handle 1.
            const uint8_t clients[] = {1, 1};
            w.blob(clients, sizeof clients);
        } else if (param == HwParamErrorCounters) {
            const uint32_t counters[LIN_BUS_ERROR_KINDS] = {};
            w.blob(counters, sizeof counters);
        } else {
            int32Blob(1);
        }
        break;
    }
    case wire::Op::GetClientParam: {
        // Only client handle 1 exists; any other handle gets LinErrBadHandle.
        if (r.u8() != 1) {
            return FakeManager::answer(code, LinErrBadHandle, {0, 0});
        }
        const uint16_t param = r.u16();
        if (param == ClientParamName) {
            w.blob("tester", 7);
        } else if (param == ClientParamConnectedHardware) {
            // A count of one followed by channel handle 1, both 16 bits.
            const uint16_t hardware[] = {1, 1};
            w.blob(hardware, sizeof hardware);
        } else {
            int32Blob(0);
        }
        break;
    }
    case wire::Op::GetStatus:
        w.u8(2);
        w.u8(LinBusActive);
        w.u8(64);
        w.u16(1);
        break;
    case wire::Op::GetTargetTime:
        w.u64(12345);
        break;
    case wire::Op::RegisterClient:
        w.u8(1);
        break;
    case wire::Op::Read:
        // Even a queue-empty answer carries a zeroed message of 6 + 8 + 8 + 2 = 24 bytes.
        data.resize(6 + 8 + 8 + 2);
        return FakeManager::answer(code, LinErrQueueEmpty, data);
    case wire::Op::GetChangeCounter:
        w.u32(7);
        break;
    case wire::Op::OpenChangeEvent:
    // Both ops answer OK with no data; their descriptors come from the test's attacher.
    case wire::Op::OpenReceiveQueue:
    default:
        break;
    }
    return FakeManager::answer(code, LinErrOk, data);
}

// Wraps raw bytes as a blob, so a lie can carry any length and content inside an otherwise
// well-formed value.
std::vector<uint8_t> blobOf(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> data;
    wire::PayloadWriter(data).blob(bytes.data(), bytes.size());
    return data;
}

// ---- Descriptors ----

// A receive ring as the manager makes it, unless told otherwise.
int ringMemory(size_t size = vorn::ring::kSize, bool sealed = true) {
    // MFD_ALLOW_SEALING is what lets the seals below be added later.
    const int fd = ::memfd_create("fake-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // If the size cannot be set, the descriptor is returned as it is.
    if (::ftruncate(fd, off_t(size)) != 0) {
        return fd;
    }
    // Only a file at least kSize long is mapped and initialized as a ring; the 64-byte lie stays
    // zeroed.
    if (size >= vorn::ring::kSize) {
        void* memory = ::mmap(nullptr, vorn::ring::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        vorn::ring::initialize(memory);
        ::munmap(memory, vorn::ring::kSize);
    }
    // The seals forbid any later shrink or growth, and F_SEAL_SEAL stops further seal changes; the
    // "ring that can shrink" lie leaves them off.
    if (sealed) {
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    }
    return fd;
}

// Returns one pipe end: a read end whose writer is closed, so it reads end of file; a read end
// whose writer stays open but is never written; or a write end with its reader closed.
int pipeEnd(bool readEnd, bool blocking, bool writerGone) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | (blocking ? 0 : O_NONBLOCK)) != 0) {
        return -1;
    }
    const int kept = readEnd ? ends[0] : ends[1];
    const int other = readEnd ? ends[1] : ends[0];
    if (writerGone || !readEnd) {
        ::close(other);
    } else {
        // The write end stays open but never written: the fake keeps it for the test's life.
        static std::vector<int> heldWriteEnds;
        // The static list is never closed, so the read end never sees end of file while the test
        // process lives.
        heldWriteEnds.push_back(other);
    }
    return kept;
}

struct DescriptorLie {
    const char* what;
    std::function<int()> wakeUp;           // what comes as the wake-up
    std::function<int()> memory;           // what comes as a receive queue's ring
    // What the change-event call must return for this wake-up: LinErrProtocol for the eventfd, the
    // write end and the regular file, LinErrOk for a pipe's read end.
    TLinError changeEvent;                 // what LIN_GetChangeEvent says of it
};

// The first five lies give a bad wake-up with a proper ring; the last two pair an empty blocking
// pipe with a bad ring.
const DescriptorLie kDescriptorLies[] = {
    {"blocking eventfd with count 0", [] { return ::eventfd(0, EFD_CLOEXEC); },
     [] { return ringMemory(); }, LinErrProtocol},
    {"empty pipe made blocking", [] { return pipeEnd(true, true, false); },
     [] { return ringMemory(); }, LinErrOk},
    {"pipe whose writer is gone", [] { return pipeEnd(true, false, true); },
     [] { return ringMemory(); }, LinErrOk},
    {"write end of a pipe", [] { return pipeEnd(false, true, false); },
     [] { return ringMemory(); }, LinErrProtocol},
    {"a regular file", [] { return ringMemory(); }, [] { return ringMemory(); }, LinErrProtocol},
    {"ring that can shrink", [] { return pipeEnd(true, true, false); },
     [] { return ringMemory(vorn::ring::kSize, false); }, LinErrOk},
    {"ring too small", [] { return pipeEnd(true, true, false); }, [] { return ringMemory(64); },
     LinErrOk},
};

// Runs call on a thread of its own: false when it has not returned within the deadline (it
// hangs; the thread is left behind, the test fails).
bool returnsWithin(std::chrono::milliseconds deadline, std::function<void()> call) {
    // The promise is shared with the thread, so a call that never returns still has live state
    // after this function has returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, call = std::move(call)] {
        call();
        done->set_value();
    }).detach();
    // Ready means the call finished within the deadline; on a timeout the detached thread keeps
    // running.
    return finished.wait_for(deadline) == std::future_status::ready;
}

class DescriptorLieTest : public ::testing::TestWithParam<DescriptorLie> {};

TEST_P(DescriptorLieTest, TheLibraryNeverWaitsOnWhatItIsGiven) {
    const DescriptorLie& lie = GetParam();
    ManagerFixture lin; // only its folder, socket variable and client runner
    // Fresh descriptors are made for each answer, and the fake closes them after sending; a
    // receive queue's ring comes before its wake-up.
    FakeManager liar(lin.socketPath(), honestAnswer, [&](uint16_t code) {
        if (code == op(wire::Op::OpenChangeEvent)) {
            return std::vector<int>{lie.wakeUp()};
        }
        if (code == op(wire::Op::OpenReceiveQueue)) {
            return std::vector<int>{lie.memory(), lie.wakeUp()};
        }
        return std::vector<int>{};
    });
    ASSERT_TRUE(liar.listening());

    ASSERT_TRUE(returnsWithin(10s, [&] {
        int32_t descriptor = -1;
        // Whatever the library decides about the wake-up, the calls after it must still come back.
        EXPECT_EQ(LIN_GetChangeEvent(&descriptor), lie.changeEvent);
        uint32_t counter = 0;
        // The counter comes from the honest answer, 7, whatever was said of the wake-up.
        EXPECT_EQ(LIN_GetChangeCounter(&counter), LinErrOk);
        EXPECT_EQ(LIN_GetChangeCounter(&counter), LinErrOk);
        TClientHandle client = 0;
        EXPECT_EQ(LIN_RegisterClient("reader", 0, &client), LinErrOk);
        TLinRcvMsg message{};
        // Every read is answered queue empty, and each one must return that instead of waiting on
        // the lying wake-up.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(LIN_Read(client, &message), LinErrQueueEmpty);
        }
    })) << "a library call hangs";

    // vorn-client waits on what it was given and still ends on SIGTERM and SIGINT. The fake
    // serves one connection at a time: this process lets go of its own first.
    for (const int signal : {SIGTERM, SIGINT}) {
        // Frees the fake's single connection, held by the library in this process, so the client
        // started next can be served.
        liar.dropConnection();
        const pid_t slave = lin.startClient({"--name", "S", "--connect", "1", "--slave"});
        // Gives the client time to connect and reach its wait before the signal is sent.
        std::this_thread::sleep_for(500ms);
        ::kill(slave, signal);
        const int status = lin.waitForClientExit(slave, 5s);
        EXPECT_NE(status, -1) << "vorn-client ignored signal " << signal << "\n"
                              << lin.clientLog(slave);
        // A client that ignored the signal is killed, so it does not outlive the test.
        if (status == -1) {
            lin.killClient(slave);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lies, DescriptorLieTest, ::testing::ValuesIn(kDescriptorLies),
                         [](const auto& info) {
                             std::string name;
                             // Keeps only letters and digits for gtest's parameter name, so "ring
                             // too small" becomes ringtoosmall.
                             for (const char* c = info.param.what; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) {
                                     name += *c;
                                 }
                             }
                             return name;
                         });

// ---- Values ----

// A value of the wrong size, a text without its terminator, a handle the API
// does not have: 1001, the caller's buffer untouched.
TEST(ValueLieTest, AWrongSizeOrForgedHandleIs1001) {
    // Each lie answers one op and parameter with a value the library must refuse; its call reads
    // into the 512-byte buffer below.
    const struct {
        const char* what;
        uint16_t op;
        uint16_t param;
        std::vector<uint8_t> data;
        std::function<TLinError(uint8_t* buffer)> call;
    } lies[] = {
        {"error counters cut to 4 of 24 bytes", op(wire::Op::GetHardwareParam),
         HwParamErrorCounters, blobOf({1, 0, 0, 0}),
         [](uint8_t* b) { return LIN_GetHardwareParam(1, HwParamErrorCounters, b, 24); }},
        {"backend in 1 of 4 bytes", op(wire::Op::GetHardwareParam), HwParamBackend, blobOf({1}),
         [](uint8_t* b) { return LIN_GetHardwareParam(1, HwParamBackend, b, 4); }},
        {"checksum models in 3 of 8 bytes", op(wire::Op::GetHardwareParam),
         HwParamChecksumModels, blobOf({1, 2, 3}),
         [](uint8_t* b) { return LIN_GetHardwareParam(1, HwParamChecksumModels, b, 8); }},
        {"port without its NUL", op(wire::Op::GetHardwareParam), HwParamPort,
         blobOf({'t', 't', 'y'}),
         [](uint8_t* b) { return LIN_GetHardwareParam(1, HwParamPort, b, 256); }},
        {"client handle 0 on a channel", op(wire::Op::GetHardwareParam), HwParamConnectedClients,
         blobOf({1, 0}),
         [](uint8_t* b) { return LIN_GetHardwareParam(1, HwParamConnectedClients, b, 256); }},
        {"hardware handle 917 of a client", op(wire::Op::GetClientParam),
         ClientParamConnectedHardware, blobOf({1, 0, 0x95, 0x03}),
         [](uint8_t* b) { return LIN_GetClientParam(1, ClientParamConnectedHardware, b, 512); }},
        {"hardware handle 917 in the list", op(wire::Op::GetAvailableHardware), 0,
         {1, 0, 0x95, 0x03}, [](uint8_t* b) {
             int32_t count = 0;
             return LIN_GetAvailableHardware(reinterpret_cast<THwHandle*>(b), 256, &count);
         }},
    };
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.what);
        // Each lie gets a fresh fixture and fake, so no connection carries over from the previous
        // lie.
        ManagerFixture lin;
        FakeManager liar(lin.socketPath(), [&](uint16_t code, const std::vector<uint8_t>& request) {
            uint16_t param = 0;
            if (request.size() >= 5) {
                // The parameter follows a one-byte handle in client requests and a two-byte handle
                // in channel requests. Requests shorter than five bytes keep param at 0, which is
                // what matches the GetAvailableHardware lie.
                std::memcpy(&param, request.data() + (code == op(wire::Op::GetClientParam) ? 1 : 2),
                            sizeof param);
            }
            return code == lie.op && param == lie.param ? FakeManager::answer(code, LinErrOk, lie.data)
                                                        : honestAnswer(code, request);
        });
        ASSERT_TRUE(liar.listening());
        // The buffer is filled with 0xAA, so any byte the library writes while failing shows up in
        // the comparison below.
        std::vector<uint8_t> buffer(512, 0xAA);
        EXPECT_EQ(lie.call(buffer.data()), LinErrProtocol);
        EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0xAA));
    }
}

// ---- Nonsense and slowness ----

// Every answer is nonsense: the manager counts as not answering (1002) between
// attempts, and the attempts come about once a second however often the caller
// asks. A manager that is only slow is waited for, its connection kept.
TEST(NonsenseTest, AManagerThatAnswersNonsenseIsNotAnsweringAndTriedOnceASecond) {
    ManagerFixture lin;
    FakeManager liar(lin.socketPath(), [](uint16_t code, const std::vector<uint8_t>&) {
        // Answering with the next op's code makes every answer belong to some other request.
        return FakeManager::answer(uint16_t(code + 1), LinErrOk); // an answer to another request
    });
    ASSERT_TRUE(liar.listening());
    int unavailable = 0;
    const auto start = std::chrono::steady_clock::now();
    // About 2.5 seconds of calls, with a 1 ms sleep between them.
    while (std::chrono::steady_clock::now() - start < 2500ms) {
        TLinVersion version{};
        const TLinError result = LIN_GetVersion(&version);
        ASSERT_TRUE(result == LinErrProtocol || result == LinErrServiceUnavailable) << result;
        unavailable += result == LinErrServiceUnavailable ? 1 : 0;
        std::this_thread::sleep_for(1ms);
    }
    // Many more calls report unavailable than connections are made, so most calls fail without
    // reconnecting.
    EXPECT_GT(unavailable, 100);
    // Two to four connections in 2.5 seconds matches one attempt a second, with slack for timing
    // at either end.
    EXPECT_GE(liar.accepted(), 2);
    EXPECT_LE(liar.accepted(), 4);
}

TEST(NonsenseTest, ASlowManagerIsNotGone) {
    ManagerFixture lin;
    // Each answer takes 300 ms, so the five calls take at least 1.5 seconds in all.
    FakeManager slow(lin.socketPath(), [](uint16_t code, const std::vector<uint8_t>& request) {
        std::this_thread::sleep_for(300ms);
        return honestAnswer(code, request);
    });
    ASSERT_TRUE(slow.listening());
    for (int i = 0; i < 5; ++i) {
        TLinVersion version{};
        EXPECT_EQ(LIN_GetVersion(&version), LinErrOk) << i;
    }
    // One connection for all five calls shows that the slow answers were waited for and the
    // connection was never dropped.
    EXPECT_EQ(slow.accepted(), 1);
}

// ---- vorn-client --state and --json ----

// A manager that lies about lengths, counts and terminators, or stops answering
// after its version: the first such answer ends the report with the error and
// a non-zero exit, never a report built from nonsense.
TEST(StateLieTest, TheFirstBadAnswerEndsTheReport) {
    // 49 bytes with no NUL; the last check looks for the same 49 letters in the log.
    const std::vector<uint8_t> unterminated(49, 'A');
    // Sent as the whole answer: one byte, shorter than a header, that can never be completed.
    const std::vector<uint8_t> silence{0}; // a first byte, and the rest never comes
    // Two-byte counts are read low byte first: {0xD0, 0x07, 1, 0} claims 2000 channels but carries
    // one handle, and {0xFF, 0xFF, 1, 0} claims 65535.
    const struct {
        const char* what;
        uint16_t op;
        uint16_t param; // 0: any
        std::vector<uint8_t> answer; // the whole message, or empty: an OK answer with data
        std::vector<uint8_t> data;
        const char* error;
    } lies[] = {
        {"channel name fills the buffer unterminated", op(wire::Op::GetHardwareParam), HwParamName,
         {}, blobOf(unterminated), "1001"},
        {"client name fills the buffer unterminated", op(wire::Op::GetClientParam), ClientParamName,
         {}, blobOf(unterminated), "1001"},
        {"more connected channels than carried", op(wire::Op::GetClientParam),
         ClientParamConnectedHardware, {}, blobOf({0xFF, 0xFF, 1, 0}), "1001"},
        {"more connected clients than carried", op(wire::Op::GetHardwareParam),
         HwParamConnectedClients, {}, blobOf({255, 1}), "1001"},
        {"more channels than carried", op(wire::Op::GetAvailableHardware), 0, {},
         {0xD0, 0x07, 1, 0}, "1001"},
        {"channel type cut short", op(wire::Op::GetHardwareParam), HwParamType, {}, blobOf({1}),
         "1001"},
        {"status longer than its fields", op(wire::Op::GetStatus), 0, {},
         std::vector<uint8_t>(40, 1), "1001"},
        {"version cut short", op(wire::Op::GetVersion), 0, {}, {3, 0}, "1001"},
        {"nothing after the version", op(wire::Op::GetAvailableHardware), 0, silence, {}, "1004"},
    };
    ::setenv("VORN_CALL_TIMEOUT_MS", "1000", 1);
    // Every lie is tried in both the plain and the JSON report.
    for (const auto& lie : lies) {
        for (const std::vector<std::string>& format :
             {std::vector<std::string>{"--state"}, std::vector<std::string>{"--state", "--json"}}) {
            SCOPED_TRACE(std::string(lie.what) + " " + format.back());
            ManagerFixture lin; // only its folder, socket variable and client runner
            FakeManager liar(lin.socketPath(),
                             [&](uint16_t code, const std::vector<uint8_t>& request) {
                                 uint16_t param = 0;
                                 if (request.size() >= 5) {
                                     std::memcpy(&param,
                                                 request.data() +
                                                     (code == op(wire::Op::GetClientParam) ? 1 : 2),
                                                 sizeof param);
                                 }
                                 // The GetClientParam lies apply only to client 1; questions about
                                 // another handle get the honest answer.
                                 const bool lying =
                                     code == lie.op && (lie.param == 0 || lie.param == param) &&
                                     (code != op(wire::Op::GetClientParam) || request[0] == 1);
                                 if (!lying) {
                                     return honestAnswer(code, request);
                                 }
                                 // An empty answer field means an OK answer carrying the lie's
                                 // data; otherwise the given bytes are sent as they stand.
                                 return lie.answer.empty()
                                            ? FakeManager::answer(code, LinErrOk, lie.data)
                                            : lie.answer;
                             });
            ASSERT_TRUE(liar.listening());
            const pid_t state = lin.startClient(format);
            const int status = lin.waitForClientExit(state);
            const std::string log = lin.clientLog(state);
            // The report must end by a normal exit with status 1 and name the error code of the
            // first bad answer.
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << log;
            EXPECT_EQ(WEXITSTATUS(status), 1) << log;
            EXPECT_NE(log.find(lie.error), std::string::npos) << log;
            // No run of the unterminated name may reach the report.
            EXPECT_EQ(log.find("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), std::string::npos)
                << log;
        }
    }
    ::unsetenv("VORN_CALL_TIMEOUT_MS");
}

} // namespace
