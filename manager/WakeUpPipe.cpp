#include "manager/WakeUpPipe.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace vorn {

WakeUpPipe::~WakeUpPipe() {
    close();
}

WakeUpPipe::WakeUpPipe(WakeUpPipe&& other) noexcept
    : m_writeEnd(std::exchange(other.m_writeEnd, -1)) {}

WakeUpPipe& WakeUpPipe::operator=(WakeUpPipe&& other) noexcept {
    if (this != &other) {
        close();
        m_writeEnd = std::exchange(other.m_writeEnd, -1);
    }
    return *this;
}

int WakeUpPipe::renew(bool readable) {
    int ends[2];
    // Each end is an open file of its own: O_NONBLOCK on the write end is the
    // manager's, whatever the peer does with its read end.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    close();
    m_writeEnd = ends[1];
    if (readable) {
        wake();
    }
    return ends[0];
}

void WakeUpPipe::wake() const {
    if (m_writeEnd >= 0) {
        // EAGAIN: full, readable already. EPIPE: the peer closed its end (SIGPIPE is ignored).
        [[maybe_unused]] const ssize_t n = ::write(m_writeEnd, &kWakeByte, 1);
    }
}

void WakeUpPipe::close() {
    if (m_writeEnd >= 0) {
        ::close(m_writeEnd);
        m_writeEnd = -1;
    }
}

} // namespace vorn
