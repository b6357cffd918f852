#include "FakeManager.h"

#include "linapi/Protocol.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn::test {

FakeManager::FakeManager(std::string path, Responder responder, Attacher attacher)
    : m_path(std::move(path)), m_responder(std::move(responder)),
      m_attacher(std::move(attacher)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied, and the zeroed address keeps the byte after
    // them, so sun_path always ends with a terminator.
    m_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ::unlink(m_path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Any failed step leaves m_listenFd at -1 and starts no thread, which listening() reports; the
    // destructor then only closes what was opened.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    m_listenFd = fd;
    // The thread starts only after the listener and the wake pipe exist, since serve() polls both
    // from its first pass.
    m_thread = std::thread(&FakeManager::serve, this);
}

FakeManager::~FakeManager() {
    if (m_thread.joinable()) {
        {
            // m_stopping is set under the same lock that serve() takes after draining the wake
            // pipe, and the byte written next makes its blocking poll return to see the flag.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        (void)::write(m_wake[1], "x", 1);
        m_thread.join();
    }
    // This runs after the join, so the serving thread no longer touches the connection or the
    // input buffer.
    closeConnection();
    for (int fd : {m_listenFd, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::unlink(m_path.c_str());
}

void FakeManager::dropConnection() {
    std::unique_lock lock(m_mutex);
    m_dropRequested = true;
    (void)::write(m_wake[1], "x", 1);
    // The predicate also covers a notify that lands before the wait begins, so the call returns
    // only once serve() has closed the connection and cleared the flag.
    m_dropped.wait(lock, [this] { return !m_dropRequested; });
}

std::vector<uint8_t> FakeManager::answer(uint16_t op, uint32_t result,
                                         const std::vector<uint8_t>& data) {
    std::vector<uint8_t> payload;
    // The payload starts with the 32-bit result, followed by the data; encodeMessage() puts the
    // header in front.
    wire::PayloadWriter(payload).u32(result);
    payload.insert(payload.end(), data.begin(), data.end());
    return wire::encodeMessage(op, payload);
}

void FakeManager::closeConnection() {
    if (m_connection >= 0) {
        ::close(m_connection);
        m_connection = -1;
    }
    // Buffered bytes belong to the closed connection, so they are dropped with it and never read
    // as the start of the next connection's request.
    m_input.clear();
}

// Answers every whole request in the input; false when the connection is to close.
bool FakeManager::answerRequests() {
    // The length is read from the first four bytes and the op from bytes 6 and 7. Example: a
    // payload length of 10 needs kHeaderSize + 10 buffered bytes; with fewer, the loop returns
    // true and serve() waits for more.
    while (m_input.size() >= wire::kHeaderSize) {
        uint32_t length = 0;
        uint16_t op = 0;
        std::memcpy(&length, m_input.data(), sizeof length);
        std::memcpy(&op, m_input.data() + 6, sizeof op);
        if (length > wire::kMaxPayload) {
            return false;
        }
        if (m_input.size() < wire::kHeaderSize + length) {
            return true;
        }
        const std::vector<uint8_t> request(m_input.begin() + wire::kHeaderSize,
                                           m_input.begin() + wire::kHeaderSize + length);
        // The request is copied out and erased before the responder runs, so the next pass starts
        // at the following header.
        m_input.erase(m_input.begin(), m_input.begin() + wire::kHeaderSize + length);
        const std::vector<uint8_t> bytes = m_responder(op, request);
        // An empty responder answer is how a test asks for the connection to close.
        if (bytes.empty() || !sendAnswer(op, bytes)) {
            return false;
        }
    }
    return true;
}

bool FakeManager::sendAnswer(uint16_t op, const std::vector<uint8_t>& bytes) {
    std::vector<int> descriptors = m_attacher ? m_attacher(op) : std::vector<int>{};
    size_t sent = 0;
    while (sent < bytes.size()) {
        iovec data{const_cast<uint8_t*>(bytes.data()) + sent, bytes.size() - sent};
        alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        // Descriptors ride only with the first sendmsg of an answer; more than eight are sent with
        // no control data at all.
        if (!descriptors.empty() && descriptors.size() <= 8) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(descriptors.size() * sizeof(int));
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(descriptors.size() * sizeof(int));
            std::memcpy(CMSG_DATA(c), descriptors.data(), descriptors.size() * sizeof(int));
        }
        // MSG_NOSIGNAL makes a send to a vanished peer return an error instead of raising SIGPIPE
        // in the test process.
        const ssize_t n = ::sendmsg(m_connection, &message, MSG_NOSIGNAL);
        // The fake's copies are closed after the first send whether or not it succeeded, and
        // clearing the list keeps the rest of a partial send free of control data.
        for (int fd : descriptors) {
            ::close(fd);
        }
        descriptors.clear();
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

void FakeManager::serve() {
    while (true) {
        pollfd watched[2] = {{m_wake[0], POLLIN, 0},
                             {m_connection >= 0 ? m_connection : m_listenFd, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            // A failed poll, such as one interrupted by a signal, is simply retried.
            continue;
        }
        // The wake pipe is checked before socket activity, so a stop or drop request is seen
        // before more bytes are served.
        if (watched[0].revents) {
            char drained[16];
            (void)::read(m_wake[0], drained, sizeof drained);
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
            if (m_dropRequested) {
                closeConnection();
                m_dropRequested = false;
                m_dropped.notify_all();
            }
            continue;
        }
        if (!watched[1].revents) {
            continue;
        }
        if (m_connection < 0) {
            m_connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (m_connection >= 0) {
                // The count is atomic because accepted() reads it from the test thread.
                ++m_accepted;
            }
            continue;
        }
        uint8_t buffer[4096];
        const ssize_t n = ::recv(m_connection, buffer, sizeof buffer, 0);
        // End of stream or a receive error closes the connection, and the listener is watched
        // again on the next pass.
        if (n <= 0) {
            closeConnection();
            continue;
        }
        m_input.insert(m_input.end(), buffer, buffer + n);
        if (!answerRequests()) {
            closeConnection();
        }
    }
}

} // namespace vorn::test
