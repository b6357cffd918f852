// A peer that attacks the manager through what it is given: the wake-up
// descriptors it asks for, and the descriptors it makes the manager hold. The
// manager runs as the packaged service runs it (no capabilities, 1024
// descriptors, io_uring refused), so it takes the path a real bench takes.
#include "ManagerFixture.h"
#include "RawSocket.h"
#include "EndWithTheTest.h"

#include "linapi/Protocol.h"
#include "linapi/ReceiveRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vorn::test::ManagerFixture;
using vorn::test::RawSocket;
namespace wire = vorn::wire;

constexpr unsigned kServiceDescriptors = 1024;

uint16_t op(wire::Op o) {
    return static_cast<uint16_t>(o);
}

// One answer: its op, its payload, and the descriptors that came with it.
struct Answer {
    uint16_t op = 0;
    std::vector<uint8_t> payload;
    std::vector<int> descriptors;
    uint32_t result() const {
        uint32_t r = UINT32_MAX;
        if (payload.size() >= 4) {
            std::memcpy(&r, payload.data(), 4);
        }
        return r;
    }
};

bool receiveAnswer(int fd, Answer* answer) {
    uint8_t header[wire::kHeaderSize];
    iovec data{header, sizeof header};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL) != sizeof header) {
        return false;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        for (size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
            answer->descriptors.push_back(received);
        }
    }
    uint32_t length = 0;
    std::memcpy(&length, header, 4);
    std::memcpy(&answer->op, header + 6, 2);
    answer->payload.resize(length);
    return RawSocket::receiveAll(fd, answer->payload.data(), length);
}

Answer ask(RawSocket& raw, wire::Op o, const std::vector<uint8_t>& payload = {}) {
    Answer answer;
    if (!raw.send(wire::encodeMessage(op(o), payload)) || !receiveAnswer(raw.fd(), &answer)) {
        answer.op = 0;
    }
    return answer;
}

std::string procStatusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", field.size() + 1));
        }
    }
    return {};
}

size_t openDescriptors(pid_t pid) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++count;
    }
    return count;
}

// The manager as the service runs it, checked from the outside.
void startAsService(ManagerFixture& lin, const std::vector<std::string>& args = {}) {
    lin.limitManagerDescriptors(kServiceDescriptors);
    lin.confineManagerAsService();
    ASSERT_TRUE(lin.startManager(args)) << lin.managerLog();
    EXPECT_EQ(procStatusField(lin.managerPid(), "CapEff"), "0000000000000000");
    EXPECT_EQ(procStatusField(lin.managerPid(), "Seccomp"), "2");
}

// What an attacker does with a wake-up it was given: makes its open file
// blocking, empties it, tries to write the largest count an eventfd takes, and
// fills the pipe through a write end of its own (which the same user can open
// again through /proc), shrunk to one page first.
void abuseWakeUp(int wakeUp) {
    const int flags = ::fcntl(wakeUp, F_GETFL);
    ASSERT_EQ(::fcntl(wakeUp, F_SETFL, flags & ~O_NONBLOCK), 0);
    uint8_t bytes[4096];
    for (pollfd entry{wakeUp, POLLIN, 0}; ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);) {
        ASSERT_GT(::read(wakeUp, bytes, sizeof bytes), 0);
    }
    const uint64_t huge = 0xFFFFFFFFFFFFFFFEull;
    EXPECT_EQ(::write(wakeUp, &huge, sizeof huge), -1) << "the peer can write what the manager writes";
    const std::string path = "/proc/self/fd/" + std::to_string(wakeUp);
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        ::fcntl(writer, F_SETPIPE_SZ, 4096);
        std::memset(bytes, 0xFF, sizeof bytes);
        while (::write(writer, bytes, sizeof bytes) > 0) {
        }
        ::close(writer);
    }
}

// The attack on both kinds of wake-up: afterwards the manager still moves
// frames, answers everyone, wakes the other watchers and stops on SIGTERM.
enum class Target { ChangeEvent, ReceiveQueue };

class WakeUpAttackTest : public ::testing::TestWithParam<Target> {};

TEST_P(WakeUpAttackTest, LeavesTheManagerServingEveryoneElse) {
    ManagerFixture lin;
    ASSERT_NO_FATAL_FAILURE(startAsService(lin));
    ASSERT_EQ(LIN_SetCallTimeout(5000), LinErrOk); // a frozen manager fails the test, not hangs it
    const pid_t master = lin.startClient({"--name", "M", "--connect", "1", "--master",
                                          "--send-rate", "200"});

    RawSocket attacker(lin.socketPath());
    ASSERT_TRUE(attacker.connected());
    int wakeUp = -1;
    void* ring = MAP_FAILED;
    if (GetParam() == Target::ChangeEvent) {
        Answer answer = ask(attacker, wire::Op::OpenChangeEvent);
        ASSERT_EQ(answer.result(), 0u);
        ASSERT_EQ(answer.descriptors.size(), 1u);
        wakeUp = answer.descriptors[0];
    } else {
        std::vector<uint8_t> payload;
        wire::PayloadWriter(payload).text("attacker");
        wire::PayloadWriter(payload).u64(0);
        const Answer registered = ask(attacker, wire::Op::RegisterClient, payload);
        ASSERT_EQ(registered.result(), 0u);
        ASSERT_EQ(registered.payload.size(), 5u);
        const uint8_t client = registered.payload[4];
        payload.clear();
        wire::PayloadWriter(payload).u8(client);
        wire::PayloadWriter(payload).u16(1);
        ASSERT_EQ(ask(attacker, wire::Op::ConnectClient, payload).result(), 0u);
        payload.resize(1);
        Answer answer = ask(attacker, wire::Op::OpenReceiveQueue, payload);
        ASSERT_EQ(answer.result(), 0u);
        ASSERT_EQ(answer.descriptors.size(), 2u);
        ring = ::mmap(nullptr, vorn::ring::kSize, PROT_READ | PROT_WRITE, MAP_SHARED,
                      answer.descriptors[0], 0);
        ::close(answer.descriptors[0]);
        ASSERT_NE(ring, MAP_FAILED);
        wakeUp = answer.descriptors[1];
    }
    abuseWakeUp(wakeUp);

    // What makes the manager write the wake-up: topology changes; frames for a
    // reader that says it waits.
    int32_t watch = -1;
    ASSERT_EQ(LIN_GetChangeEvent(&watch), LinErrOk);
    for (int round = 0; round < 20; ++round) {
        if (ring != MAP_FAILED) {
            TLinRcvMsg taken{};
            while (vorn::ring::take(ring, &taken) == vorn::ring::Taken::Message) {
            }
            vorn::ring::armIfEmpty(ring);
        }
        ASSERT_EQ(lin.plugDevice(3, 1, 1), LinErrOk) << round;
        ASSERT_EQ(lin.unplugDevice(3), LinErrOk) << round;
        std::this_thread::sleep_for(10ms);
    }
    pollfd watcher{watch, POLLIN, 0};
    EXPECT_EQ(::poll(&watcher, 1, 5000), 1) << "another watcher was not woken";

    TClientHandle bystander = 0;
    ASSERT_EQ(LIN_RegisterClient("bystander", 0, &bystander), LinErrOk);
    ASSERT_EQ(LIN_ConnectClient(bystander, 1), LinErrOk);
    EXPECT_TRUE(ManagerFixture::waitUntil(
        [&] {
            TLinRcvMsg message{};
            return LIN_Read(bystander, &message) == LinErrOk && message.Type == LinMsgStandard;
        },
        10s))
        << "frames stopped";
    EXPECT_EQ(LIN_RemoveClient(bystander), LinErrOk);

    if (ring != MAP_FAILED) {
        ::munmap(ring, vorn::ring::kSize);
    }
    ::close(wakeUp);
    lin.stopClient(master);
    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

INSTANTIATE_TEST_SUITE_P(BothWakeUps, WakeUpAttackTest,
                         ::testing::Values(Target::ChangeEvent, Target::ReceiveQueue),
                         [](const auto& info) {
                             return info.param == Target::ChangeEvent ? "ChangeEvent"
                                                                      : "ReceiveQueue";
                         });

// Another user asks for the change event on as many connections as it may
// hold: the descriptors this costs the manager count against that user's
// share, so the manager keeps descriptors for everyone else and never runs
// out of them. Needs root, to be that other user (a member of the manager's own group,
// as the service's users are members of vorn).
TEST(DescriptorShareTest, WakeUpsCountAgainstThePeersShare) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the attacker as another user";
    }
    const gid_t gid = ::getegid();
    const group* own = ::getgrgid(gid);
    ASSERT_NE(own, nullptr);
    constexpr uid_t kNobody = 65534;
    ManagerFixture lin;
    ::chmod(lin.directory().c_str(), 0711); // the other user reaches the socket
    // One process may hold the whole user's share here: the user's share is what is shown.
    ASSERT_NO_FATAL_FAILURE(
        startAsService(lin, {"--group", own->gr_name, "--max-process-connections", "100000"}));

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t test = ::getpid();
    const pid_t attacker = ::fork();
    if (attacker == 0) {
        vorn::test::EndWithTheTest(test);
        ::close(ready[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        std::vector<std::unique_ptr<RawSocket>> held;
        int events = 0;
        for (int i = 0; i < 512; ++i) {
            auto raw = std::make_unique<RawSocket>(lin.socketPath(), 5);
            if (!raw->connected()) {
                break;
            }
            Answer answer = ask(*raw, wire::Op::OpenChangeEvent);
            if (answer.op == op(wire::Op::ConnectionRefused) || answer.op == 0) {
                break;
            }
            events += answer.result() == 0 ? 1 : 0;
            held.push_back(std::move(raw)); // the descriptors stay with this process
        }
        const uint16_t count = static_cast<uint16_t>(events);
        (void)!::write(ready[1], &count, sizeof count);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // Ends with the test, however it ends.
    const std::unique_ptr<void, std::function<void(void*)>> stopAttacker(
        reinterpret_cast<void*>(1), [attacker](void*) {
            ::kill(attacker, SIGKILL);
            ::waitpid(attacker, nullptr, 0);
        });
    uint16_t events = 0;
    ASSERT_EQ(::read(ready[0], &events, sizeof events), ssize_t(sizeof events));
    ::close(ready[0]);
    // The default share is 512 descriptors: a connection and its wake-up are two.
    EXPECT_EQ(events, 256) << lin.managerLog();
    EXPECT_LT(openDescriptors(lin.managerPid()), kServiceDescriptors - 256);

    // The manager's own user is served: a client, its queue and its change event.
    ASSERT_EQ(LIN_SetCallTimeout(5000), LinErrOk);
    TClientHandle client = 0;
    ASSERT_EQ(LIN_RegisterClient("member", 0, &client), LinErrOk);
    int32_t descriptor = -1;
    EXPECT_EQ(LIN_GetReceiveEvent(client, &descriptor), LinErrOk);
    EXPECT_EQ(LIN_GetChangeEvent(&descriptor), LinErrOk);
    EXPECT_EQ(LIN_RemoveClient(client), LinErrOk);
    EXPECT_EQ(lin.managerLog().find("out of file descriptors"), std::string::npos);

    EXPECT_TRUE(lin.stopManager()) << lin.managerLog();
}

} // namespace
