#include "tools/LinNode.h"

#include "manager/LinFrame.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace vorn {
namespace {

// Publishing frames end with a pause or the next break; longer than any
// inter-byte space a pseudo-terminal shows.
constexpr int64_t kFrameGapMs = 30;
constexpr int64_t kZeroEveryMs = 2;
constexpr uint8_t kBadSync = 0xA7;

std::string hex(const uint8_t* data, size_t size) {
    std::string text;
    char byte[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", data[i]);
        text += byte;
    }
    return text;
}

std::string idText(uint8_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", id);
    return text;
}

bool parseId(const std::string& text, uint8_t* id) {
    unsigned value = 0;
    const bool isHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (isHex ? 2 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, isHex ? 16 : 10);
    if (error != std::errc() || end != text.data() + text.size() || value > 63) {
        return false;
    }
    *id = uint8_t(value);
    return true;
}

bool parseHexBytes(const std::string& text, std::vector<uint8_t>* bytes) {
    if (text.empty() || text.size() % 2 || text.size() > 16) {
        return false;
    }
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t byte = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (error != std::errc() || end != text.data() + i + 2) {
            return false;
        }
        bytes->push_back(byte);
    }
    return true;
}

} // namespace

LinNode::LinNode(Options options) : m_options(std::move(options)) {
    for (const auto& [id, data] : m_options.responses) {
        m_responses[id] = data;
    }
    for (uint8_t id : m_options.classicIds) {
        m_classic |= uint64_t(1) << id;
    }
}

LinNode::~LinNode() {
    unplug();
}

int64_t LinNode::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LinNode::say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool LinNode::plug() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        std::fprintf(stderr, "vorn-lin-node: no pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    const char* name = ::ptsname(m_master);
    m_slaveKeep = name ? ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    termios raw{};
    if (m_slaveKeep < 0 || ::tcgetattr(m_slaveKeep, &raw) != 0) {
        std::fprintf(stderr, "vorn-lin-node: cannot open %s\n", name ? name : "the port");
        return false;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slaveKeep, TCSANOW, &raw);
    // Replaced in one step, as udev replaces a /dev/serial/by-id link.
    const std::string temporary = m_options.link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(name, temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), m_options.link.c_str()) != 0) {
        std::fprintf(stderr, "vorn-lin-node: cannot link %s: %s\n", m_options.link.c_str(),
                     std::strerror(errno));
        return false;
    }
    m_state = State::Idle;
    say(std::string("ready ") + name);
    return true;
}

void LinNode::unplug() {
    if (m_master < 0) {
        return;
    }
    ::unlink(m_options.link.c_str());
    ::close(m_master);
    ::close(m_slaveKeep);
    m_master = m_slaveKeep = -1;
}

void LinNode::send(std::vector<uint8_t> bytes) {
    if (m_master >= 0 && !bytes.empty()) {
        [[maybe_unused]] const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
    }
}

uint8_t LinNode::checksumOf(uint8_t id, const uint8_t* data, size_t length) const {
    const bool classic = lin::alwaysClassic(id) || ((m_classic >> id) & 1);
    return lin::checksum(lin::protectedId(id), data, length, !classic);
}

std::vector<uint8_t> LinNode::frameBytes(uint8_t id, const std::vector<uint8_t>& data) const {
    std::vector<uint8_t> bytes = data;
    bytes.push_back(checksumOf(id, data.data(), data.size()));
    return bytes;
}

void LinNode::sendHeader(uint8_t pid) {
    send({0x00, lin::kSyncByte, pid});
    // What follows on the bus is the answer to our own header.
    m_state = State::Data;
    m_pid = pid;
    m_data.clear();
    m_lastByteMs = nowMs();
}

// ---- What the manager sends ----

void LinNode::onBytes(const uint8_t* data, size_t size) {
    // Each byte's echo goes out before whatever the byte makes the node send.
    for (size_t i = 0; i < size; ++i) {
        uint8_t echo = data[i];
        if (m_fault == Fault::Short) {
            echo = 0x00;
        } else if (m_fault == Fault::Echo && m_state == State::Break && echo == lin::kSyncByte) {
            echo ^= 0x01; // a bit the bus did not carry as sent
        }
        send({echo});
        onByte(data[i]);
    }
    m_lastByteMs = nowMs();
}

void LinNode::onByte(uint8_t byte) {
    switch (m_state) {
    case State::Idle:
        if (byte == 0x00) {
            m_state = State::Break;
        }
        break;
    case State::Break:
        if (byte == lin::kSyncByte) {
            m_state = State::Sync;
        } else if (byte != 0x00) {
            say("bad sync " + idText(byte));
            m_state = State::Idle;
        }
        break;
    case State::Sync:
        onHeader(byte);
        break;
    case State::Data: {
        // A break after a complete frame starts the next one.
        const bool complete =
            m_data.size() >= 2 &&
            m_data.back() == checksumOf(m_pid & 0x3F, m_data.data(), m_data.size() - 1);
        if (byte == 0x00 && (complete || m_data.empty())) {
            endFrame("break");
            m_state = State::Break;
        } else {
            m_data.push_back(byte);
        }
        break;
    }
    }
}

void LinNode::onHeader(uint8_t pid) {
    const uint8_t id = pid & 0x3F;
    if (!lin::parityOk(pid)) {
        say("bad parity " + idText(pid));
        m_state = State::Idle;
        return;
    }
    m_state = State::Data;
    m_pid = pid;
    m_data.clear();
    if (!m_responses[id] || m_fault == Fault::Silent) {
        say("header " + idText(id));
        return;
    }
    std::vector<uint8_t> answer = frameBytes(id, *m_responses[id]);
    if (m_fault == Fault::Checksum) {
        answer.back() ^= 0xFF;
    }
    say("header " + idText(id) + " answered");
    if (m_fault == Fault::Late) {
        m_late = answer;
        m_lateAtMs = nowMs() + m_options.lateMs;
        return;
    }
    send(answer);
}

void LinNode::endFrame(const char* why) {
    (void)why;
    const uint8_t id = m_pid & 0x3F;
    m_state = State::Idle;
    if (m_data.empty()) {
        return;
    }
    const size_t length = m_data.size() - 1;
    if (m_data.back() == checksumOf(id, m_data.data(), length)) {
        say("frame " + idText(id) + " [" + std::to_string(length) + "] " + hex(m_data.data(), length) +
            " ok");
    } else {
        say("frame " + idText(id) + " bad checksum: " + hex(m_data.data(), m_data.size()));
    }
    m_data.clear();
}

// ---- Commands ----

void LinNode::command(const std::string& line) {
    std::istringstream words(line);
    std::string verb, first, second;
    words >> verb >> first >> second;
    uint8_t id = 0;
    std::vector<uint8_t> data;
    if (verb == "fault") {
        static const std::pair<const char*, Fault> kFaults[] = {
            {"none", Fault::None},   {"checksum", Fault::Checksum}, {"silent", Fault::Silent},
            {"late", Fault::Late},   {"echo", Fault::Echo},         {"short", Fault::Short}};
        for (const auto& [name, fault] : kFaults) {
            if (first == name) {
                m_fault = fault;
                say("fault " + first);
                return;
            }
        }
    } else if ((verb == "header" || verb == "parity") && parseId(first, &id)) {
        sendHeader(verb == "header" ? lin::protectedId(id) : uint8_t(lin::protectedId(id) ^ 0x40));
        return;
    } else if (verb == "publish" && parseId(first, &id) && parseHexBytes(second, &data)) {
        sendHeader(lin::protectedId(id));
        send(frameBytes(id, data));
        return;
    } else if (verb == "sleep") {
        sendHeader(lin::protectedId(lin::kMasterRequestId));
        send(frameBytes(lin::kMasterRequestId, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        return;
    } else if (verb == "wake") {
        send({0x80});
        return;
    } else if (verb == "garbage") {
        send({0x00, kBadSync, 0x13});
        return;
    } else if (verb == "respond" && parseId(first, &id) && parseHexBytes(second, &data)) {
        m_responses[id] = data;
        return;
    } else if (verb == "forget" && parseId(first, &id)) {
        m_responses[id].reset();
        return;
    } else if (verb == "hangup") {
        unplug();
        say("hung up");
        return;
    } else if (verb == "replug") {
        if (m_master < 0) {
            plug();
        }
        return;
    }
    say("unknown command: " + line);
}

int LinNode::run() {
    if (!plug()) {
        return 1;
    }
    std::string input;
    while (true) {
        const int64_t now = nowMs();
        if (!m_late.empty() && now >= m_lateAtMs) {
            send(m_late);
            m_late.clear();
        }
        if (m_fault == Fault::Short && now >= m_nextZeroMs) {
            send({0x00}); // the bus held dominant
            m_nextZeroMs = now + kZeroEveryMs;
        }
        if (m_state == State::Data && now - m_lastByteMs >= kFrameGapMs) {
            endFrame("pause");
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {m_master, POLLIN, 0}};
        const int timeout = m_fault == Fault::Short ? int(kZeroEveryMs) : 10;
        if (::poll(fds, m_master >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) {
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            uint8_t buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                onBytes(buffer, size_t(n));
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                return 0;
            }
            input.append(buffer, size_t(n));
            for (size_t end; (end = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line == "quit") {
                    return 0;
                }
                if (!line.empty()) {
                    command(line);
                }
            }
        }
    }
}

} // namespace vorn
