// The shared receive ring: its queue semantics on private memory, with a
// writer and takers racing, and a client's queue between a real manager and
// this process (the wait descriptor, another process's client, a client that
// dies with messages queued).
#include "linapi/ReceiveRing.h"
#include "ManagerTest.h"
#include "linapi/VornApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace vorn;
using vorn::test::ManagerFixture;

// Deleter that lets unique_ptr release memory from aligned_alloc with free.
struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

// A ring on private memory and the writer's own index.
struct Ring {
    Ring() : memory(std::aligned_alloc(64, ring::kSize)) {
        // The fresh allocation is zeroed before initialize, so every ring starts from the same
        // known bytes.
        std::memset(memory.get(), 0, ring::kSize);
        ring::initialize(memory.get());
    }
    bool append(uint64_t sequence, bool* wake = nullptr) {
        bool ignored = false;
        // Callers that do not care whether a taker must be woken get a local flag to throw away.
        return ring::append(memory.get(), &writeIndex, message(sequence), wake ? wake : &ignored);
    }
    // Every byte of a message follows from its sequence number, so a torn copy shows.
    static TLinRcvMsg message(uint64_t sequence) {
        TLinRcvMsg m{};
        // Each field comes from the sequence. For example, 300 gives FrameId 44, HwHandle 300 and
        // eight data bytes of 0x2C. TimeStamp keeps the whole number.
        m.FrameId = static_cast<uint8_t>(sequence % 64);
        m.Length = 8;
        m.HwHandle = static_cast<THwHandle>(sequence);
        std::memset(m.Data, static_cast<int>(sequence & 0xFF), sizeof m.Data);
        m.TimeStamp = sequence;
        return m;
    }
    static bool intact(const TLinRcvMsg& m) {
        // The expected message is rebuilt from the copy's own TimeStamp, so bytes mixed in from a
        // different message make the comparison fail.
        const TLinRcvMsg expected = message(m.TimeStamp);
        return std::memcmp(&m, &expected, sizeof m) == 0;
    }
    std::vector<uint64_t> takeAll() {
        std::vector<uint64_t> taken;
        TLinRcvMsg m{};
        // Stops at the first result that is not a message, whether the queue is empty or corrupt.
        while (ring::take(memory.get(), &m) == ring::Taken::Message) {
            EXPECT_TRUE(intact(m));
            taken.push_back(m.TimeStamp);
        }
        return taken;
    }
    // Points into the shared header so that a test can damage the taker's index by hand.
    uint64_t* readIndex() { return &static_cast<ring::Header*>(memory.get())->readIndex; }

    std::unique_ptr<void, FreeMemory> memory;
    uint64_t writeIndex = 0;
};

// Half-open range: range(3, 6) is {3, 4, 5}.
std::vector<uint64_t> range(uint64_t first, uint64_t end) {
    std::vector<uint64_t> values;
    for (uint64_t v = first; v < end; ++v) {
        values.push_back(v);
    }
    return values;
}

TEST(ReceiveRingTest, KeepsOrderAcrossTheWrapAndLosesTheNewestWhenFull) {
    Ring r;
    uint64_t next = 0;
    for (int round = 0; round < 5; ++round) { // 5 x 700 messages: the indexes wrap thrice
        const uint64_t first = next;
        for (int i = 0; i < 700; ++i) {
            ASSERT_TRUE(r.append(next++));
        }
        // All 700 messages wait before any is taken.
        EXPECT_EQ(ring::count(r.memory.get()), 700u);
        EXPECT_EQ(r.takeAll(), range(first, next));
    }

    const uint64_t first = next;
    // The ring was emptied by the last round, so exactly kCapacity appends fit. The refused append
    // does not advance next, so range(first, next) is exactly what was stored, and the same number
    // then goes in once there is room.
    for (uint32_t i = 0; i < ring::kCapacity; ++i) {
        ASSERT_TRUE(r.append(next++));
    }
    EXPECT_FALSE(r.append(next)) << "full: the newest is lost";
    EXPECT_EQ(ring::count(r.memory.get()), ring::kCapacity);
    EXPECT_EQ(r.takeAll(), range(first, next));
    EXPECT_TRUE(r.append(next)) << "room again once read";
}

TEST(ReceiveRingTest, ClearDropsWhatWaitsAndLaterMessagesArrive) {
    Ring r;
    for (uint64_t i = 0; i < 10; ++i) {
        r.append(i);
    }
    // clear is given the writer's index and must leave nothing for a taker, while the next append
    // still arrives.
    ring::clear(r.memory.get(), r.writeIndex);
    EXPECT_EQ(ring::count(r.memory.get()), 0u);
    EXPECT_TRUE(r.takeAll().empty());
    r.append(10);
    EXPECT_EQ(r.takeAll(), std::vector<uint64_t>{10});
}

TEST(ReceiveRingTest, NonsenseIndexesAreCorruptAndTheWriterStartsAfresh) {
    Ring r;
    for (uint64_t i = 0; i < 3; ++i) {
        r.append(i);
    }
    // The bad index is tried just ahead of the writer and at the largest value, where adding to it
    // would wrap.
    for (const uint64_t bad : {uint64_t(100), ~uint64_t(0)}) {
        *r.readIndex() = bad; // a taker gone wrong: ahead of the writer
        TLinRcvMsg m{};
        EXPECT_EQ(ring::take(r.memory.get(), &m), ring::Taken::Corrupt) << bad;
        // While corrupt, the ring reports itself as full. A single append then leaves only the new
        // message.
        EXPECT_EQ(ring::count(r.memory.get()), ring::kCapacity) << bad;
        EXPECT_TRUE(r.append(7)) << "the writer repairs its own queue";
        EXPECT_EQ(r.takeAll(), std::vector<uint64_t>{7});
    }
    // isValid rejects a region one byte shorter than kSize, and a header whose capacity field has
    // been changed.
    EXPECT_FALSE(ring::isValid(r.memory.get(), ring::kSize - 1));
    static_cast<ring::Header*>(r.memory.get())->capacity = 7;
    EXPECT_FALSE(ring::isValid(r.memory.get(), ring::kSize));
}

TEST(ReceiveRingTest, TheWriterWakesOnlyAnArmedEmptyQueueOnce) {
    Ring r;
    // Starts true so that the test shows append clearing it.
    bool wake = true;
    r.append(0, &wake);
    EXPECT_FALSE(wake) << "nobody waits";
    // Arming is refused while a message waits, and the ring is left unarmed.
    EXPECT_FALSE(ring::armIfEmpty(r.memory.get())) << "a message waits: no sleeping";
    EXPECT_FALSE(ring::isArmed(r.memory.get()));
    r.takeAll();
    EXPECT_TRUE(ring::armIfEmpty(r.memory.get()));
    r.append(1, &wake);
    // Only the first append into an armed, empty queue asks for a wake-up. The second append in
    // the burst does not.
    EXPECT_TRUE(wake);
    r.append(2, &wake);
    EXPECT_FALSE(wake) << "one wake-up for a burst";
}

// A writer that also empties the queue now and then, against two takers (the
// library and the manager's socket read): every message is taken at most once,
// intact, and each taker sees them in order.
TEST(ReceiveRingTest, RacingTakersNeverSeeATornOrRepeatedMessage) {
    Ring r;
    std::atomic<bool> done{false};
    std::vector<uint64_t> seen[2];
    const auto taker = [&](std::vector<uint64_t>* out) {
        TLinRcvMsg m{};
        // A taker keeps going after done until the ring is empty, so messages appended last are
        // not left unread.
        while (!done.load() || ring::count(r.memory.get()) > 0) {
            if (ring::take(r.memory.get(), &m) == ring::Taken::Message) {
                EXPECT_TRUE(Ring::intact(m));
                out->push_back(m.TimeStamp);
            }
        }
    };
    std::thread first(taker, &seen[0]);
    std::thread second(taker, &seen[1]);
    for (uint64_t sequence = 0; sequence < 200'000; ++sequence) {
        r.append(sequence);
        // A clear on every 997th append (0, 997, 1994, …) races the takers. Cleared messages are
        // never taken, so the test checks order and uniqueness, not that every message arrives.
        if (sequence % 997 == 0) {
            ring::clear(r.memory.get(), r.writeIndex);
        }
    }
    done = true;
    first.join();
    second.join();
    std::vector<uint64_t> all;
    for (const auto& taken : seen) {
        // Each taker's own list must rise. After merging and sorting, adjacent_find finds any
        // sequence taken by both takers.
        EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
        all.insert(all.end(), taken.begin(), taken.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a message taken twice";
}

// ---- Against a real manager ----

constexpr THwHandle kHw = 1;

// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
TClientHandle registerOn(const char* name, THwHandle hw) {
    TClientHandle client = 0;
    EXPECT_EQ(LIN_RegisterClient(name, 0, &client), LinErrOk);
    EXPECT_EQ(LIN_ConnectClient(client, hw), LinErrOk);
    return client;
}

bool readable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

int readUntilEmpty(TClientHandle client) {
    TLinRcvMsg m{};
    int count = 0;
    TLinError result;
    while ((result = LIN_Read(client, &m)) == LinErrOk) {
        ++count;
    }
    // The loop ends on any failure, and only an empty queue is the expected end.
    EXPECT_EQ(result, LinErrQueueEmpty);
    return count;
}

uint32_t queueCount(TClientHandle client) {
    uint32_t count = 0;
    EXPECT_EQ(LIN_GetClientParam(client, ClientParamReceiveQueueCount, &count, sizeof count),
              LinErrOk);
    return count;
}

class ReceiveQueueTest : public vorn::test::ManagerTest {
protected:
    void send(TClientHandle master, uint8_t id) {
        // A one-byte frame whose FrameId and first data byte are both id.
        const TLinMsg frame{id, 1, {}, {id}};
        ASSERT_EQ(LIN_Write(master, kHw, &frame), LinErrOk);
    }
};

// With the snapshot, and without it (a kernel before 5.1): then only the connection tells
// the library that the manager is there, and the wake-up must be armed all the same.
class WaitDescriptorTest : public vorn::test::WithAndWithoutSnapshot<ReceiveQueueTest> {};

// Runs every WaitDescriptorTest case twice, with and without the snapshot.
INSTANTIATE_TEST_SUITE_P(Snapshot, WaitDescriptorTest, ::testing::Values(true, false),
                         vorn::test::snapshotCaseName<::testing::TestParamInfo<bool>>);

TEST_P(WaitDescriptorTest, IsReadableWhileMessagesWaitAndWhenTheManagerGoes) {
    const TClientHandle master = registerOn("master", kHw);
    const TClientHandle listener = registerOn("listener", kHw);
    ASSERT_EQ(LIN_InitializeHardware(master, kHw, LinModeMaster, 19200), LinErrOk);
    int32_t fd = -1;
    ASSERT_EQ(LIN_GetReceiveEvent(listener, &fd), LinErrOk);
    // The drain ends with an empty read, which leaves the descriptor quiet before any frame is
    // sent.
    readUntilEmpty(listener);
    EXPECT_FALSE(readable(fd, 0));

    for (uint8_t id : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        send(master, id);
    }
    ASSERT_TRUE(readable(fd, 20'000));
    // The descriptor can turn readable at the first message, so the test also waits until all
    // three are counted.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return queueCount(listener) == 3; }));
    std::vector<uint8_t> ids;
    TLinRcvMsg m{};
    while (LIN_Read(listener, &m) == LinErrOk) {
        ids.push_back(m.FrameId);
    }
    EXPECT_EQ(ids, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(queueCount(listener), 0u);
    EXPECT_FALSE(readable(fd, 0)) << "re-armed by the empty read";

    // Handle 200 was never registered.
    EXPECT_EQ(LIN_GetReceiveEvent(200, &fd), LinErrBadHandle);
    ASSERT_TRUE(lin.stopManager());
    EXPECT_TRUE(readable(fd, 20'000)) << "a waiter learns that the manager went";
    // After the manager stops, the client's reads report the service as gone, not an empty queue.
    EXPECT_EQ(LIN_Read(listener, &m), LinErrServiceUnavailable);
}

// Another process's client has no queue here (its messages are its owner's alone); when it
// dies with messages queued, the manager frees them and serves on.
TEST_F(ReceiveQueueTest, AnotherProcesssClientHasNoQueueHereAndMayDieWithMessagesQueued) {
    const TClientHandle master = registerOn("master", kHw);
    ASSERT_EQ(LIN_InitializeHardware(master, kHw, LinModeMaster, 19200), LinErrOk);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The child registers its own client on the same manager and sends its handle as one byte, or
    // 0 on failure. It then sleeps until it is killed. _exit keeps it from running the parent's
    // test teardown.
    if (child == 0) {
        TClientHandle client = 0;
        const bool ok = LIN_RegisterClient("elsewhere", 0, &client) == LinErrOk &&
                        LIN_ConnectClient(client, kHw) == LinErrOk;
        const uint8_t handle = ok ? client : 0;
        (void)!::write(ready[1], &handle, 1);
        ::pause();
        ::_exit(0);
    }
    // If an ASSERT returns early, the child is still killed and reaped.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{child};
    uint8_t other = 0;
    // Blocks until the child has registered.
    ASSERT_EQ(::read(ready[0], &other, 1), 1);
    ASSERT_NE(other, 0);
    send(master, 5);
    send(master, 6);
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return queueCount(other) == 2; }));
    int32_t fd = -1;
    EXPECT_EQ(LIN_GetReceiveEvent(other, &fd), LinErrBadHandle);
    TLinRcvMsg m{};
    EXPECT_EQ(LIN_Read(other, &m), LinErrBadHandle);
    EXPECT_EQ(queueCount(other), 2u);

    // A new client starts with an empty queue, whatever handle it gets.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child is already reaped, so the Reaper must not kill that pid again.
    reaper.pid = 0;
    // The handle becomes unknown only once the manager has noticed the death and freed the client
    // and its queued messages.
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        uint32_t count = 0;
        return LIN_GetClientParam(other, ClientParamReceiveQueueCount, &count, sizeof count) ==
               LinErrBadHandle;
    }));
    const TClientHandle next = registerOn("next", kHw);
    EXPECT_EQ(queueCount(next), 0u);
    EXPECT_EQ(readUntilEmpty(next), 0);
    send(master, 7);
    ASSERT_TRUE(ManagerFixture::waitUntil([&] { return queueCount(next) == 1; }));
    TLinVersion version{};
    // A plain call still succeeds after the dead client was cleaned up.
    EXPECT_EQ(LIN_GetVersion(&version), LinErrOk);
    ASSERT_EQ(LIN_Read(next, &m), LinErrOk);
    EXPECT_EQ(m.FrameId, 7);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
