/*
 * Opens a Unix stream connection to a socket path and moves exact byte counts over it. The
 * constructor never fails; it records whether connect worked, and the receive timeout it sets is
 * what lets closedByPeer and receiveAll give up instead of blocking for ever.
 */
#include "RawSocket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn::test {

RawSocket::RawSocket(const std::string& path, int receiveTimeoutSeconds) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of sun_path, and the value-initialised address keeps that last
    // byte zero, so a longer path is cut off but still terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    m_connected = m_fd >= 0 &&
                  ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    timeval timeout{receiveTimeoutSeconds, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

RawSocket::~RawSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool RawSocket::closedByPeer() {
    uint8_t byte;
    while (true) {
        const ssize_t n = ::recv(m_fd, &byte, 1, 0);
        // Any byte that arrives is dropped and the loop reads again, so only end of stream, a
        // reset or the timeout ends it.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return false; // timeout: still open
        }
    }
}

bool RawSocket::sendAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // With MSG_NOSIGNAL, a peer that has closed gives an error here instead of a SIGPIPE that
        // would kill the test process.
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RawSocket::receiveAll(int fd, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace vorn::test
