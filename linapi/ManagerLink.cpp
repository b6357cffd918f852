#include "linapi/ManagerLink.h"

#include "linapi/SocketPath.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn {
namespace {

// A manager that has not answered within this time is treated as gone, so a
// hung service cannot freeze its callers.
constexpr int kAnswerTimeoutSeconds = 5;

void setTimeouts(int fd) {
    timeval timeout{};
    timeout.tv_sec = kAnswerTimeoutSeconds;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Whoever listens on the path must run as this user or as root. In a shared
// folder such as /tmp another user could otherwise put up a socket of their
// own and read every name and frame the application sends.
bool isTrustedManager(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    return peer.uid == ::geteuid() || peer.uid == 0;
}

} // namespace

SocketManagerLink::~SocketManagerLink() {
    closeConnection();
}

void SocketManagerLink::closeConnection() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool SocketManagerLink::connectToManager() {
    const std::string path = managerSocketPath();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !isTrustedManager(fd)) {
        ::close(fd);
        return false;
    }
    setTimeouts(fd);
    m_fd = fd;
    m_pid = ::getpid();
    return true;
}

bool SocketManagerLink::sendAll(const std::vector<uint8_t>& message, bool* peerGone) {
    size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(m_fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *peerGone = sent == 0 && (errno == EPIPE || errno == ECONNRESET);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

SocketManagerLink::Exchange SocketManagerLink::exchange(uint16_t op,
                                                        const std::vector<uint8_t>& message,
                                                        std::vector<uint8_t>* answer) {
    bool peerGone = false;
    if (!sendAll(message, &peerGone)) {
        return peerGone ? Exchange::PeerGone : Exchange::Failed;
    }
    // Usually the whole answer arrives with the first read.
    answer->resize(wire::kHeaderSize + wire::kMaxPayload);
    size_t received = 0;
    size_t expected = wire::kHeaderSize;
    while (received < expected) {
        const ssize_t n = ::recv(m_fd, answer->data() + received, answer->size() - received, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const bool closedFirst = received == 0 && (n == 0 || errno == ECONNRESET);
            return closedFirst ? Exchange::PeerGone : Exchange::Failed;
        }
        received += static_cast<size_t>(n);
        if (expected == wire::kHeaderSize && received >= wire::kHeaderSize) {
            wire::PayloadReader reader(answer->data(), wire::kHeaderSize);
            const uint32_t length = reader.u32();
            const uint16_t version = reader.u16();
            const uint16_t answerOp = reader.u16();
            if (version != wire::kProtocolVersion || answerOp != op || length > wire::kMaxPayload ||
                length < sizeof(uint32_t)) {
                return Exchange::Malformed;
            }
            expected = wire::kHeaderSize + length;
        }
    }
    if (received != expected) {
        return Exchange::Malformed; // more than one answer to one request
    }
    answer->erase(answer->begin() + static_cast<ptrdiff_t>(expected), answer->end());
    answer->erase(answer->begin(), answer->begin() + wire::kHeaderSize);
    return Exchange::Ok;
}

TLinError SocketManagerLink::call(wire::Op op, const std::vector<uint8_t>& request,
                                  std::vector<uint8_t>* answer) {
    const auto opCode = static_cast<uint16_t>(op);
    const std::vector<uint8_t> message = wire::encodeMessage(opCode, request);
    std::lock_guard lock(m_mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = m_fd >= 0 && m_pid == ::getpid();
        if (!reused) {
            closeConnection();
            if (!connectToManager()) {
                return LinErrServiceUnavailable;
            }
        }
        std::vector<uint8_t> raw;
        const Exchange outcome = exchange(opCode, message, &raw);
        if (outcome == Exchange::Ok) {
            wire::PayloadReader reader(raw);
            const TLinError result = reader.u32();
            answer->assign(raw.begin() + sizeof(uint32_t), raw.end());
            return result;
        }
        closeConnection();
        if (outcome == Exchange::Malformed) {
            return LinErrProtocol;
        }
        // A connection kept from before a manager restart fails at once; one
        // fresh attempt tells a restarted manager from a missing one.
        if (!(reused && outcome == Exchange::PeerGone)) {
            return LinErrServiceUnavailable;
        }
    }
    return LinErrServiceUnavailable;
}

ManagerLink& managerLink() {
    static SocketManagerLink link;
    return link;
}

} // namespace vorn
