#include "manager/SerialPort.h"

// termios2 (any bit rate, not only the standard ones) lives in the kernel's
// header, which clashes with <termios.h>: this file uses only the former.
#include <asm/termbits.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vorn {
namespace {

// Pseudo-terminal slaves: Unix98 (/dev/pts, majors 136 to 143) and the old BSD ones (major 3).
bool isPseudoTerminalMajor(unsigned major) {
    return (major >= 136 && major <= 143) || major == 3;
}

// The controlling terminal (tty_nr) in a /proc/PID/stat line, -1 when unreadable. The
// command name in parentheses may hold spaces and parentheses itself: fields count from
// the last ')'.
long controllingTerminalIn(const std::string& stat) {
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    const char* p = stat.data() + close + 1;
    const char* end = stat.data() + stat.size();
    // state, ppid, pgrp, session, tty_nr
    for (int field = 0; field < 5; ++field) {
        while (p < end && *p == ' ') {
            ++p;
        }
        if (field == 4) {
            long value = -1;
            std::from_chars(p, end, value);
            return value;
        }
        while (p < end && *p != ' ') {
            ++p;
        }
    }
    return -1;
}

} // namespace

void MarkedInput::feed(const uint8_t* data, size_t size, std::vector<WireSymbol>* symbols) {
    using Kind = WireSymbol::Kind;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        switch (m_state) {
        case State::Plain:
            if (byte == 0xFF) {
                m_state = State::Escape;
            } else {
                symbols->push_back({Kind::Byte, byte});
            }
            break;
        case State::Escape:
            if (byte == 0x00) {
                m_state = State::Marked;
            } else {
                // 0xFF 0xFF is a data byte 0xFF; anything else cannot follow a mark.
                symbols->push_back({Kind::Byte, 0xFF});
                m_state = State::Plain;
                if (byte != 0xFF) {
                    symbols->push_back({Kind::Byte, byte});
                }
            }
            break;
        case State::Marked:
            // A framing error on 0x00 is a break as far as the bus is concerned.
            symbols->push_back({byte == 0 ? Kind::Break : Kind::Framing, byte});
            m_state = State::Plain;
            break;
        }
    }
}

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::kindOf(const std::string& path, PortKind* kind, std::string* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (!S_ISCHR(info.st_mode)) {
        *error = "not a serial port: not a character device";
        return false;
    }
    kind->major = ::major(info.st_rdev);
    kind->pseudoTerminal = isPseudoTerminalMajor(kind->major);
    return true;
}

pid_t SerialPort::terminalOwner(dev_t device) {
    // tty_nr: major in bits 15..8, minor in bits 31..20 and 7..0.
    const unsigned major = ::major(device);
    const unsigned minor = ::minor(device);
    const long wanted = long((major & 0xFFF) << 8 | (minor & 0xFF) | (minor & 0xFFF00) << 12);
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return 0;
    }
    pid_t owner = 0;
    while (const dirent* entry = ::readdir(proc)) {
        pid_t pid = 0;
        const char* name = entry->d_name;
        const auto [end, problem] = std::from_chars(name, name + std::strlen(name), pid);
        if (problem != std::errc() || *end != '\0') {
            continue;
        }
        const int file = ::open(("/proc/" + std::string(name) + "/stat").c_str(),
                                O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            continue; // gone meanwhile
        }
        char buffer[1024];
        const ssize_t n = ::read(file, buffer, sizeof buffer - 1);
        ::close(file);
        if (n > 0 && controllingTerminalIn(std::string(buffer, size_t(n))) == wanted) {
            owner = pid;
            break;
        }
    }
    ::closedir(proc);
    return owner;
}

uint32_t SerialPort::bitRateOf(int fd) {
    termios2 settings{};
    return ::ioctl(fd, TCGETS2, &settings) == 0 ? settings.c_ospeed : 0;
}

bool SerialPort::open(const std::string& path, uint32_t bitRate, std::string* error) {
    close();
    m_lost = false;
    m_input.reset();
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        *error = "not a serial port: not a character device";
        close();
        return false;
    }
    m_kind.major = ::major(info.st_rdev);
    m_kind.pseudoTerminal = isPseudoTerminalMajor(m_kind.major);
    termios2 settings{};
    if (::ioctl(m_fd, TCGETS2, &settings) != 0) {
        *error = std::string("not a serial port: ") + std::strerror(errno);
        close();
        return false;
    }
    // A terminal someone logs in or works on (a shell's pseudo-terminal, a serial
    // console with a getty) is not ours to set raw.
    if (const pid_t owner = terminalOwner(info.st_rdev)) {
        *error = "it is the terminal of process " + std::to_string(owner);
        close();
        return false;
    }
    // Another program holding it exclusively makes ours fail with EBUSY above;
    // once ours, nobody else opens it under us.
    if (::ioctl(m_fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        *error = std::strerror(errno);
        close();
        return false;
    }
    // Breaks and framing errors marked in the input (no IGNBRK, BRKINT, IGNPAR or ISTRIP).
    settings.c_iflag = PARMRK | INPCK;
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
    if ((settings.c_cflag & CBAUD) == BOTHER && settings.c_ospeed == bitRate &&
        settings.c_ispeed == bitRate) {
        return true; // a change costs a driver round trip on USB adapters
    }
    settings.c_cflag = (settings.c_cflag & ~CBAUD) | BOTHER;
    settings.c_ispeed = bitRate;
    settings.c_ospeed = bitRate;
    return ::ioctl(m_fd, TCSETS2, &settings) == 0;
}

long SerialPort::read(std::vector<WireSymbol>* symbols) {
    uint8_t buffer[256];
    while (true) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_input.feed(buffer, size_t(n), symbols);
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

bool SerialPort::outputDrained() const {
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        return false;
    }
    // The driver's queue may be empty while the UART still shifts bytes out.
    unsigned lineStatus = 0;
    if (::ioctl(m_fd, TIOCSERGETLSR, &lineStatus) == 0) {
        return (lineStatus & TIOCSER_TEMT) != 0;
    }
    return true;
}

void SerialPort::discardInput() {
    ::ioctl(m_fd, TCFLSH, TCIFLUSH);
}

} // namespace vorn
