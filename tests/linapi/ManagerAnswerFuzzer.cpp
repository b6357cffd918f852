// Plays a lying manager against the library: every answer the library gets
// comes from the fuzzer's bytes, and every API call must still return without
// writing past the caller's buffer, with terminated names and counts that fit.
//
// Input: answers in turn, each a flags byte, a 16-bit length and that many
// payload bytes; flags bit 0 sends it as a refusal of the connection, bit 1
// under another operation code. Once the answers run out the connection closes.
#include "FakeManager.h"

#include "linapi/Protocol.h"
#include "linapi/VornApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace wire = vorn::wire;

std::mutex g_answersLock;
std::deque<std::vector<uint8_t>> g_answers;
std::unique_ptr<vorn::test::FakeManager> g_manager;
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
    const std::vector<uint8_t> payload(chunk.begin() + 1, chunk.end());
    const uint16_t answeredOp = (flags & 1)   ? uint16_t(wire::Op::ConnectionRefused)
                                : (flags & 2) ? uint16_t(op + 1)
                                              : op;
    return wire::encodeMessage(answeredOp, payload);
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
    g_manager = std::make_unique<vorn::test::FakeManager>(path, nextAnswer);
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
    return 0;
}
