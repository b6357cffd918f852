// Test support: a relay between a Unix socket of its own and the manager's,
// as a forwarded socket is: bytes pass, descriptors do not. It can hold every
// chunk for a delay in each direction (a network's latency) and counts the
// requests that pass, by operation.
//
//   vorn::test::SocketRelay relay(dir + "/relay.sock", lin.socketPath(), 5ms);
//   setenv("VORN_MANAGER_SOCKET", relay.path().c_str(), 1);
//   ... relay.requests() ...
#pragma once

#include "linapi/Protocol.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace vorn::test {

class SocketRelay {
public:
    SocketRelay(std::string listenPath, std::string targetPath,
                std::chrono::microseconds delayPerDirection = {});
    ~SocketRelay();
    SocketRelay(const SocketRelay&) = delete;
    SocketRelay& operator=(const SocketRelay&) = delete;

    bool ok() const { return m_listenFd >= 0; }
    const std::string& path() const { return m_listenPath; }
    // Requests that went towards the manager: all of them, or of one kind.
    uint64_t requests() const { return m_total.load(); }
    uint64_t requests(wire::Op op) const { return m_byOp[static_cast<uint16_t>(op) & 0xFF].load(); }
    // Connections accepted, whether or not the target took them.
    uint64_t connections() const { return m_connections.load(); }

private:
    void run();

    std::string m_listenPath;
    std::string m_targetPath;
    std::chrono::microseconds m_delay;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::atomic<uint64_t> m_total{0};
    std::atomic<uint64_t> m_connections{0};
    std::array<std::atomic<uint64_t>, 256> m_byOp{};
    std::thread m_thread;
};

} // namespace vorn::test
