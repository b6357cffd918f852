/*
 * Forks a child process that echoes fixed-size messages over a Unix stream socket pair: it reads
 * requestSize bytes and then writes answerSize bytes back, until either transfer fails. The parent
 * keeps the other end, and roundTrip sends one request and reads one answer through it. The
 * destructor closes that end, so the child's next recv returns 0 and it exits, then reaps it.
 */
#include "EchoProcess.h"

#include <algorithm>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vorn::bench {
namespace {

// Loops because send and recv may move fewer bytes than asked; n == 0 (peer closed) or an error
// gives false, and MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool transfer(int fd, unsigned char* data, size_t size, bool sending) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = sending ? ::send(fd, data + done, size - done, MSG_NOSIGNAL)
                                  : ::recv(fd, data + done, size - done, 0);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

EchoProcess::EchoProcess(size_t requestSize, size_t answerSize)
    : m_requestSize(requestSize), m_answerSize(answerSize) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return;
    }
    m_pid = ::fork();
    // Child: _exit skips the parent's destructors and atexit handlers.
    if (m_pid == 0) {
        ::close(fds[0]);
        std::vector<unsigned char> buffer(std::max(requestSize, answerSize));
        while (transfer(fds[1], buffer.data(), requestSize, false) &&
               transfer(fds[1], buffer.data(), answerSize, true)) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    m_fd = fds[0];
}

EchoProcess::~EchoProcess() {
    if (m_fd >= 0) {
        ::close(m_fd); // the echo's next read ends it
    }
    if (m_pid > 0) {
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool EchoProcess::roundTrip() {
    // The bytes' contents don't matter, only their count; one buffer sized to the larger message
    // serves both directions.
    std::vector<unsigned char> buffer(std::max(m_requestSize, m_answerSize));
    return transfer(m_fd, buffer.data(), m_requestSize, true) &&
           transfer(m_fd, buffer.data(), m_answerSize, false);
}

} // namespace vorn::bench
