// Test support: a plain connection to the manager's socket that speaks bytes,
// for tests and benchmarks that send what the library never would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

class RawSocket {
public:
    // Connects at once; receiving gives up after receiveTimeoutSeconds (0: never).
    explicit RawSocket(const std::string& path, int receiveTimeoutSeconds = 10);
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }
    // All bytes or false.
    bool send(const std::vector<uint8_t>& bytes) {
        return sendAll(m_fd, bytes.data(), bytes.size());
    }
    bool receive(uint8_t* data, size_t size) { return receiveAll(m_fd, data, size); }
    // True when the peer closed the connection (end of stream or reset); false
    // when it stayed open until the receive timeout.
    bool closedByPeer();

    static bool sendAll(int fd, const uint8_t* data, size_t size);
    static bool receiveAll(int fd, uint8_t* data, size_t size);

private:
    int m_fd = -1;
    bool m_connected = false;
};

} // namespace vorn::test
