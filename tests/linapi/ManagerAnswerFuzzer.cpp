// Plays a lying manager against the library: every answer the library gets
// comes from the fuzzer's bytes, and every API call must still return without
// writing past the caller's buffer, with terminated names and counts that fit.
//
// Input: answers in turn, each a flags byte, a 16-bit length and that many
// payload bytes; flags bit 0 sends it as a refusal of the connection, bit 1
// under another operation code, bits 2-4 and 5-7 the kinds of up to two
// descriptors sent with it (see makeDescriptor): what a descriptor answer
// brings is as much the manager's word as its bytes. Once the answers run out
// the connection closes.
#include "FakeManager.h"

#include "linapi/Protocol.h"
#include "linapi/ReceiveRing.h"
#include "linapi/VornApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

namespace wire = vorn::wire;

std::mutex g_answersLock;
std::deque<std::vector<uint8_t>> g_answers;
std::unique_ptr<vorn::test::FakeManager> g_manager;
uint8_t g_descriptorKinds = 0; // of the answer being sent: its flags' bits 2-7
std::vector<int> g_heldWriteEnds; // of pipes that stay open, never written
std::string g_folder;

void removeFolder() {
    g_manager.reset(); // takes its socket file along
    ::rmdir(g_folder.c_str());
}

std::vector<uint8_t> nextAnswer(uint16_t op, const std::vector<uint8_t>&) {
    std::lock_guard lock(g_answersLock);
    if (g_answers.empty()) {
        return {};
    }
    std::vector<uint8_t> chunk = std::move(g_answers.front());
    g_answers.pop_front();
    const uint8_t flags = chunk[0];
    g_descriptorKinds = uint8_t(flags >> 2);
    const std::vector<uint8_t> payload(chunk.begin() + 1, chunk.end());
    const uint16_t answeredOp = (flags & 1)   ? uint16_t(wire::Op::ConnectionRefused)
                                : (flags & 2) ? uint16_t(op + 1)
                                              : op;
    return wire::encodeMessage(answeredOp, payload);
}

// 0: none; 1: a blocking eventfd at 0; 2: an empty pipe, blocking; 3: a pipe's
// write end; 4: a pipe whose writer is gone; 5: a memfd of the ring's size,
// unsealed; 6: a ring as the manager makes it; 7: a pipe with a wake-up in it.
int makeDescriptor(unsigned kind) {
    int ends[2] = {-1, -1};
    switch (kind) {
    case 1:
        return ::eventfd(0, EFD_CLOEXEC);
    case 2:
    case 3:
    case 4:
    case 7:
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return -1;
        }
        if (kind == 7) {
            (void)!::write(ends[1], "\1", 1);
        }
        if (kind == 3) {
            ::close(ends[0]);
            return ends[1];
        }
        if (kind == 4) {
            ::close(ends[1]);
        } else {
            g_heldWriteEnds.push_back(ends[1]);
        }
        return ends[0];
    case 5:
    case 6: {
        const int fd = ::memfd_create("fuzz-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0 || ::ftruncate(fd, vorn::ring::kSize) != 0) {
            return fd;
        }
        if (kind == 6) {
            void* memory =
                ::mmap(nullptr, vorn::ring::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory != MAP_FAILED) {
                vorn::ring::initialize(memory);
                ::munmap(memory, vorn::ring::kSize);
            }
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        }
        return fd;
    }
    default:
        return -1;
    }
}

std::vector<int> attachDescriptors(uint16_t) {
    std::lock_guard lock(g_answersLock);
    std::vector<int> descriptors;
    for (const unsigned kind : {g_descriptorKinds & 7u, (g_descriptorKinds >> 3) & 7u}) {
        if (const int fd = makeDescriptor(kind); fd >= 0) {
            descriptors.push_back(fd);
        }
    }
    return descriptors;
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr size_t kGuard = 16;

// A caller's buffer of size bytes with a guard behind it that must stay untouched.
struct GuardedBuffer {
    explicit GuardedBuffer(uint16_t size) : size(size), bytes(size + kGuard, 0xA5) {}
    void* data() { return bytes.data(); }
    bool guardIntact() const {
        for (size_t i = size; i < bytes.size(); ++i) {
            if (bytes[i] != 0xA5) {
                return false;
            }
        }
        return true;
    }
    uint16_t size;
    std::vector<uint8_t> bytes;
};

void queryParam(bool hardware, uint16_t code, uint16_t size) {
    GuardedBuffer buffer(size);
    const TLinError result = hardware ? LIN_GetHardwareParam(1, code, buffer.data(), size)
                                      : LIN_GetClientParam(1, code, buffer.data(), size);
    check(buffer.guardIntact());
    if (result != LinErrOk) {
        return;
    }
    const uint8_t* value = buffer.bytes.data();
    if (code == HwParamName) { // == ClientParamName
        check(std::memchr(value, 0, size) != nullptr);
    } else if (hardware && code == HwParamConnectedClients) {
        check(1u + value[0] <= size);
    } else if (!hardware && code == ClientParamConnectedHardware) {
        uint16_t count = 0;
        std::memcpy(&count, value, sizeof count);
        check(2u + 2u * count <= size);
    }
}

void callEverything() {
    TLinVersion version{};
    LIN_GetVersion(&version);
    {
        GuardedBuffer buffer(16);
        int32_t count = -1;
        if (LIN_GetAvailableHardware(static_cast<THwHandle*>(buffer.data()), buffer.size,
                                     &count) == LinErrOk) {
            check(count >= 0 && size_t(count) * sizeof(THwHandle) <= buffer.size);
        }
        check(buffer.guardIntact());
    }
    const struct {
        bool hardware;
        uint16_t code;
        uint16_t size;
    } params[] = {
        {true, HwParamName, 49},          {true, HwParamName, 5},
        {true, HwParamConnectedClients, 256}, {true, HwParamConnectedClients, 3},
        {true, HwParamDeviceNumber, 4},   {true, HwParamMessageFilter, 8},
        {true, 99, 6},                    {false, ClientParamName, 49},
        {false, ClientParamConnectedHardware, 512}, {false, ClientParamConnectedHardware, 6},
        {false, ClientParamWindowHandle, 4}, {false, ClientParamWindowHandle, 8},
        {false, ClientParamReceiveQueueCount, 4},
    };
    for (const auto& p : params) {
        queryParam(p.hardware, p.code, p.size);
    }
    TLinStatusRecord status{};
    LIN_GetStatus(1, &status);
    TLinTargetTime time = 0;
    LIN_GetTargetTime(1, &time);
    TClientHandle client = 0;
    if (LIN_RegisterClient("fuzz", 0, &client) == LinErrOk) {
        check(client != 0);
    }
    TLinRcvMsg message{};
    LIN_Read(1, &message);
    LIN_IdentifyHardware(1);
    const TLinMsg frames[4] = {};
    uint16_t written = 0;
    const TLinError batch = LIN_WriteFrames(1, 1, frames, 4, &written);
    check(written <= 4 && (batch == LinErrOk) == (written == 4));
    uint32_t counter = 0;
    LIN_GetChangeCounter(&counter);
    // Whatever came as a wake-up is waited on and emptied without ever blocking (a hang
    // is a finding: libFuzzer's -timeout).
    int32_t descriptor = -1;
    if (LIN_GetChangeEvent(&descriptor) == LinErrOk) {
        check(descriptor >= 0);
        LIN_GetChangeCounter(&counter);
    }
    if (LIN_GetReceiveEvent(1, &descriptor) == LinErrOk) {
        check(descriptor >= 0);
        LIN_Read(1, &message);
        LIN_Read(1, &message);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/vorn-answer-fuzz-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::abort();
    }
    g_folder = folder;
    std::atexit(removeFolder);
    const std::string path = g_folder + "/manager.sock";
    ::setenv("VORN_MANAGER_SOCKET", path.c_str(), 1);
    // A manager that sends half an answer and then waits is alive: the library would wait
    // for it up to its call timeout, so the fuzzer keeps that short.
    LIN_SetCallTimeout(100);
    g_manager = std::make_unique<vorn::test::FakeManager>(path, nextAnswer, attachDescriptors);
    check(g_manager->listening());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::lock_guard lock(g_answersLock);
        g_answers.clear();
        size_t at = 0;
        while (at + 3 <= size) {
            uint16_t length = 0;
            std::memcpy(&length, data + at + 1, sizeof length);
            length = uint16_t(std::min<size_t>({length, size - at - 3, wire::kMaxPayload}));
            std::vector<uint8_t> chunk{data[at]};
            chunk.insert(chunk.end(), data + at + 3, data + at + 3 + length);
            g_answers.push_back(std::move(chunk));
            at += 3 + length;
        }
    }
    callEverything();
    // The next input starts on a fresh connection.
    g_manager->dropConnection();
    std::lock_guard lock(g_answersLock);
    for (int fd : g_heldWriteEnds) {
        ::close(fd);
    }
    g_heldWriteEnds.clear();
    return 0;
}
