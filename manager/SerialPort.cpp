#include "manager/SerialPort.h"

// termios2 (any bit rate, not only the standard ones) lives in the kernel's
// header, which clashes with <termios.h>: this file uses only the former.
#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vorn {

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::open(const std::string& path, uint32_t bitRate, std::string* error) {
    close();
    m_lost = false;
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Another program holding it exclusively makes ours fail with EBUSY above;
    // once ours, nobody else opens it under us.
    if (::ioctl(m_fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        *error = std::strerror(errno);
        close();
        return false;
    }
    termios2 settings{};
    if (::ioctl(m_fd, TCGETS2, &settings) != 0) {
        *error = std::string("not a serial port: ") + std::strerror(errno);
        close();
        return false;
    }
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    settings.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
    // VMIN 1: an empty port reads as EAGAIN, so a read of 0 bytes means hang-up.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    settings.c_ispeed = bitRate;
    settings.c_ospeed = bitRate;
    if (::ioctl(m_fd, TCSETS2, &settings) != 0) {
        *error = std::string("cannot configure: ") + std::strerror(errno);
        close();
        return false;
    }
    discardInput();
    return true;
}

void SerialPort::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool SerialPort::setBitRate(uint32_t bitRate) {
    termios2 settings{};
    if (::ioctl(m_fd, TCGETS2, &settings) != 0) {
        return false;
    }
    settings.c_cflag = (settings.c_cflag & ~CBAUD) | BOTHER;
    settings.c_ispeed = bitRate;
    settings.c_ospeed = bitRate;
    return ::ioctl(m_fd, TCSETS2, &settings) == 0;
}

long SerialPort::read(uint8_t* buffer, size_t size) {
    while (true) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n > 0) {
            return n;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return 0;
        }
        m_lost = true; // end of file or EIO: hung up, unplugged
        return -1;
    }
}

bool SerialPort::write(const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            m_lost = m_lost || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            // A LIN frame is a dozen bytes: a full output buffer means the
            // port is stuck, which the echo check reports.
            return false;
        }
    }
    return true;
}

void SerialPort::discardInput() {
    ::ioctl(m_fd, TCFLSH, TCIFLUSH);
}

} // namespace vorn
