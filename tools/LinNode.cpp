/*
 * Plays a LIN bus and its other nodes behind a pseudo-terminal that the manager opens as a serial
 * adapter. plug makes the pty and points the configured link at it; run then waits with ppoll on
 * the commands read from stdin and on the bytes the manager writes. Each manager byte is echoed as
 * the bus would show it and fed to a state machine (Idle, Break, Sync, Data) that answers headers
 * with stored responses and prints on stdout each frame it sees. Every byte bound for the manager
 * passes through the m_toManager queue, stamped when timing is on with the moment it arrives, and
 * deliverDue writes out what is due. Faults set by command change echoes, answers or the whole
 * bus.
 */
#include "tools/LinNode.h"

#include "manager/LinFrame.h"
#include "manager/SerialPort.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <ctime>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace vorn {
namespace {

// Publishing frames end with a pause or the next break; longer than any
// inter-byte space a pseudo-terminal shows.
constexpr int64_t kFrameGapMs = 30;
// A sync byte other than lin::kSyncByte, for the garbage command.
constexpr uint8_t kBadSync = 0xA7;
// Start bit, 8 data bits and stop bit.
constexpr unsigned kByteBits = 10;
constexpr unsigned kBreakBits = 14; // 13 dominant bits and the delimiter
// What a master's wake-up pulse may last.
constexpr int64_t kWakeUpMinUs = 250;
constexpr int64_t kWakeUpMaxUs = 5000;

// Bytes as upper-case hex separated by spaces, e.g. {0x01, 0xAB} gives "01 AB"; the 4-byte buffer
// holds a space, two digits and the NUL.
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

// Decimal or 0x-prefixed hex, the whole text, at most 63: "0x3D" and "61" both give 61, while "64"
// and "3D" fail.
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

// One to eight bytes as one even-length hex string without spaces: "0A1B" gives {0x0A, 0x1B},
// while "A1B" or nine bytes fail.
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
        // Bit n of m_classic marks ID n as one that takes the classic checksum.
        m_classic |= uint64_t(1) << id;
    }
}

LinNode::~LinNode() {
    unplug();
}

int64_t LinNode::nowMs() const {
    return nowUs() / 1000;
}

int64_t LinNode::nowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The rate the manager set its side to; the configured one until it has.
uint32_t LinNode::rate() const {
    // Both sides of a pty share one set of terminal settings, so the node reads the rate the
    // manager set through its own handle on the slave side; a rate of 0 falls back to the
    // configured one.
    const uint32_t rate = m_slaveKeep >= 0 ? SerialPort::bitRateOf(m_slaveKeep) : 0;
    return rate ? rate : m_options.bitRate;
}

void LinNode::say(const std::string& line) {
    // The flush lets a process that reads stdout through a pipe see each line at once.
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool LinNode::plug() {
    // Non-blocking, so the reads in run never stall.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        std::fprintf(stderr, "vorn-lin-node: no pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    const char* name = ::ptsname(m_master);
    // The node keeps its own handle on the slave side, which rate() reads the terminal settings
    // from.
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
    // Unplugging twice does nothing the second time.
    if (m_master < 0) {
        return;
    }
    ::unlink(m_options.link.c_str());
    ::close(m_master);
    ::close(m_slaveKeep);
    m_master = m_slaveKeep = -1;
    // Bytes still queued for the manager are dropped along with the port.
    m_toManager.clear();
}

// One byte on the wire after whatever holds it now; it reaches the manager's
// side once it has passed and the adapter has passed it on. The end time.
int64_t LinNode::putOnWire(uint8_t byte, unsigned bits, int64_t notBeforeUs) {
    // Untimed, each byte is queued at time 0 and goes out at the next deliverDue.
    if (!m_options.timed) {
        m_toManager.push_back({0, byte});
        return notBeforeUs;
    }
    const int64_t startUs = std::max(notBeforeUs, m_wireFreeUs);
    // The byte holds the wire for bits divided by the rate: 10 bits at 19200 bit/s take 520 us, a
    // 14-bit break 729 us.
    m_wireFreeUs = startUs + int64_t(bits) * 1'000'000 / int64_t(rate());
    // It reaches the manager after the adapter's latency, and not before a hiccup's hold ends.
    const int64_t atUs = std::max(m_wireFreeUs + m_options.latencyUs, m_holdUntilUs);
    // Never earlier than the byte queued before it, so the queue stays ordered by time and
    // deliverDue can stop at the first byte not yet due.
    m_toManager.push_back({std::max(atUs, m_toManager.empty() ? 0 : m_toManager.back().atUs), byte});
    return m_wireFreeUs;
}

// What the node itself puts on the bus, from now.
void LinNode::send(const std::vector<uint8_t>& bytes, bool startsWithBreak) {
    if (m_master < 0) {
        return;
    }
    const int64_t now = nowUs();
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only the first byte of a header goes on the wire as a 14-bit break.
        putOnWire(bytes[i], i == 0 && startsWithBreak ? kBreakBits : kByteBits, now);
    }
    deliverDue(nowUs());
}

void LinNode::deliverDue(int64_t nowUs) {
    // All the bytes that are due go out in one write.
    std::vector<uint8_t> due;
    while (!m_toManager.empty() && m_toManager.front().atUs <= nowUs) {
        due.push_back(m_toManager.front().byte);
        m_toManager.pop_front();
    }
    if (m_master >= 0 && !due.empty()) {
        [[maybe_unused]] const ssize_t n = ::write(m_master, due.data(), due.size());
    }
}

int64_t LinNode::nextEventUs(int64_t nowUs) const {
    // Wakes at least every 10 ms so the frame gap and a late answer get checked; under a short,
    // also when the wire frees and more zero bytes are needed.
    int64_t next = nowUs + 10'000;
    if (!m_toManager.empty()) {
        next = std::min(next, m_toManager.front().atUs);
    }
    if (!m_late.empty()) {
        next = std::min(next, m_lateAtMs * 1000);
    }
    if (m_fault == Fault::Short) {
        next = std::min(next, m_wireFreeUs);
    }
    return next;
}

uint8_t LinNode::checksumOf(uint8_t id, const uint8_t* data, size_t length) const {
    // Classic for the IDs lin::alwaysClassic names and for those listed as classic, enhanced for
    // the others.
    const bool classic = lin::alwaysClassic(id) || ((m_classic >> id) & 1);
    return lin::checksum(lin::protectedId(id), data, length, !classic);
}

std::vector<uint8_t> LinNode::frameBytes(uint8_t id, const std::vector<uint8_t>& data) const {
    std::vector<uint8_t> bytes = data;
    bytes.push_back(checksumOf(id, data.data(), data.size()));
    return bytes;
}

void LinNode::sendHeader(uint8_t pid) {
    // The leading 0x00 goes on the wire as a break.
    send({0x00, lin::kSyncByte, pid}, true);
    // What follows on the bus is the answer to our own header.
    m_state = State::Data;
    m_pid = pid;
    m_data.clear();
    m_lastByteMs = nowMs();
}

// ---- What the manager sends ----

// Whether a 0x00 from the manager is a break where it stands.
bool LinNode::isBreakNow(uint8_t byte) const {
    if (byte != 0x00) {
        return false;
    }
    // A 0x00 in Idle starts a frame; in Data it is a break only once the frame is complete,
    // meaning its last byte is the checksum of the bytes before it; anywhere else it is data.
    if (m_state == State::Idle) {
        return true;
    }
    return m_state == State::Data && m_data.size() >= 2 &&
           m_data.back() == checksumOf(m_pid & 0x3F, m_data.data(), m_data.size() - 1);
}

// A byte between frames is a wake-up pulse: its start bit and low zero bits
// hold the bus dominant.
void LinNode::checkWakeUp(uint8_t byte) {
    // Bits go out least significant first, so the pulse is the start bit plus the zero bits below
    // the lowest 1, at most 9: 0x80 gives 8 bits, 416 us at 19200 bit/s, and is accepted; 0x01
    // gives 1 bit, 52 us, and is reported bad.
    unsigned bits = 1;
    while (bits < 9 && !((byte >> (bits - 1)) & 1)) {
        ++bits;
    }
    const int64_t us = int64_t(bits) * 1'000'000 / int64_t(rate());
    const bool ok = us >= kWakeUpMinUs && us <= kWakeUpMaxUs;
    say(std::string(ok ? "" : "bad ") + "wake-up pulse " + std::to_string(us) + " us");
}

void LinNode::onBytes(const uint8_t* data, size_t size) {
    const int64_t now = nowUs();
    // Each byte's echo goes out before whatever the byte makes the node send.
    for (size_t i = 0; i < size; ++i) {
        if (m_fault == Fault::Short) {
            continue; // the bus is held dominant: nothing the manager sends gets through
        }
        uint8_t echo = data[i];
        // The next byte is where a sync is expected: after a break, or after a 0x00 that followed
        // a header.
        const bool syncNext =
            m_state == State::Break || (m_state == State::Data && m_zeroAfterHeader);
        // The echo fault flips bit 0 only in the echo of a sync byte; the state machine still gets
        // the byte as the manager sent it.
        if (m_fault == Fault::Echo && syncNext && echo == lin::kSyncByte) {
            echo ^= 0x01; // a bit the bus did not carry as sent
        }
        const bool isBreak = isBreakNow(data[i]);
        if (m_state == State::Idle && data[i] != 0x00) {
            checkWakeUp(data[i]);
        }
        const int64_t endUs = putOnWire(echo, isBreak ? kBreakBits : kByteBits, now);
        if (isBreak) {
            // The header starts where the break starts, so the time reported on the PID byte spans
            // break, sync and PID.
            m_headerStartUs = endUs - int64_t(kBreakBits) * 1'000'000 / int64_t(rate());
        } else if (m_state == State::Sync && m_options.reportHeaderTimes && m_options.timed) {
            say("header time " + std::to_string(endUs - m_headerStartUs) + " us");
        }
        onByte(data[i]);
    }
    // Taken after the loop, for the frame-gap timeout in run.
    m_lastByteMs = nowMs();
    deliverDue(nowUs());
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
        // A 0x00 right after a header is the next break only when 0x55 follows:
        // an unanswered header, not data that begins with 0x00.
        if (m_zeroAfterHeader) {
            m_zeroAfterHeader = false;
            if (byte == lin::kSyncByte) {
                // The held zero was the break of a new header after an unanswered one; it is not
                // data, and since nothing was collected, endFrame prints nothing.
                endFrame("break");
                m_state = State::Sync;
                break;
            }
            // Otherwise the held zero was the first data byte.
            m_data.push_back(0x00);
        }
        // A break after a complete frame starts the next one.
        const bool complete =
            m_data.size() >= 2 &&
            m_data.back() == checksumOf(m_pid & 0x3F, m_data.data(), m_data.size() - 1);
        if (byte == 0x00 && complete) {
            endFrame("break");
            m_state = State::Break;
        } else if (byte == 0x00 && m_data.empty()) {
            m_zeroAfterHeader = true;
        } else {
            m_data.push_back(byte);
        }
        break;
    }
    }
}

void LinNode::onHeader(uint8_t pid) {
    const uint8_t id = pid & 0x3F;
    // A PID whose parity bits are wrong drops the header and goes back to Idle.
    if (!lin::parityOk(pid)) {
        say("bad parity " + idText(pid));
        m_state = State::Idle;
        return;
    }
    // Data even when the node stays silent, so that a response from the manager is collected and
    // printed as a frame.
    m_state = State::Data;
    m_pid = pid;
    m_data.clear();
    // With no stored response, or under the silent fault, the header stays unanswered.
    if (!m_responses[id] || m_fault == Fault::Silent) {
        say("header " + idText(id));
        return;
    }
    std::vector<uint8_t> answer = frameBytes(id, *m_responses[id]);
    if (m_fault == Fault::Checksum) {
        // Inverting every bit of the checksum byte keeps the length and spoils the sum.
        answer.back() ^= 0xFF;
    }
    say("header " + idText(id) + " answered");
    if (m_fault == Fault::Late) {
        // run sends the late answer lateMs from now.
        m_late = answer;
        m_lateAtMs = nowMs() + m_options.lateMs;
        return;
    }
    // The answer queues behind the PID's echo, since onBytes queued the echo before calling
    // onByte.
    send(answer);
}

void LinNode::endFrame(const char* why) {
    (void)why;
    const uint8_t id = m_pid & 0x3F;
    m_state = State::Idle;
    // A zero held after the header counts as data once the frame ends.
    if (m_zeroAfterHeader) {
        m_zeroAfterHeader = false;
        m_data.push_back(0x00);
    }
    if (m_data.empty()) {
        return;
    }
    // The last byte is taken as the checksum: "01 02 xx" is two data bytes and checksum xx.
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
    // At most three words are read and missing ones stay empty; a command whose words do not
    // parse, or a fault name not listed, ends in "unknown command".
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
        // parity flips bit 6 of the PID, so its P0 is wrong.
        sendHeader(verb == "header" ? lin::protectedId(id) : uint8_t(lin::protectedId(id) ^ 0x40));
        return;
    } else if (verb == "publish" && parseId(first, &id) && parseHexBytes(second, &data)) {
        // publish sends both the header and its response itself.
        sendHeader(lin::protectedId(id));
        send(frameBytes(id, data));
        return;
    } else if (verb == "sleep") {
        sendHeader(lin::protectedId(lin::kMasterRequestId));
        // The go-to-sleep command: a master request whose first data byte is 0 and the others
        // 0xFF.
        send(frameBytes(lin::kMasterRequestId, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        return;
    } else if (verb == "wake") {
        // 0x80 holds the bus dominant for the start bit and seven zero bits.
        send({0x80});
        return;
    } else if (verb == "garbage") {
        // A break, a wrong sync byte and one more byte.
        send({0x00, kBadSync, 0x13}, true);
        return;
    } else if (verb == "raw" && parseHexBytes(first, &data)) {
        // Bytes as they stand; a leading 0x00 is a break. What follows the
        // last header in them is the answer to it, as after "header".
        send(data, data[0] == 0x00);
        // Searching from the end finds the last 00 55 pair; the byte after it is the PID and the
        // rest is data, so "00 55 C1 AA BB" leaves PID 0xC1 with AA BB collected.
        for (size_t i = data.size(); i-- > 2;) {
            if (data[i - 2] == 0x00 && data[i - 1] == lin::kSyncByte) {
                m_state = State::Data;
                m_pid = data[i];
                m_data.assign(data.begin() + long(i) + 1, data.end());
                m_lastByteMs = nowMs();
                break;
            }
        }
        return;
    } else if (verb == "hiccup" && !first.empty()) {
        // The adapter passes nothing on for a while, then all at once.
        m_holdUntilUs = nowUs() + int64_t(std::atoi(first.c_str())) * 1000;
        say("hiccup " + first);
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
            // replug plugs again only while unplugged.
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
        const int64_t now = nowUs();
        // The late answer goes out once its time has come.
        if (!m_late.empty() && now >= m_lateAtMs * 1000) {
            send(m_late);
            m_late.clear();
        }
        if (m_fault == Fault::Short) {
            // The bus held dominant reads as one zero byte after the other.
            while (m_wireFreeUs <= now + 1000) {
                putOnWire(0x00, kByteBits, now);
            }
        }
        deliverDue(now);
        // No byte for kFrameGapMs ends the frame being collected.
        if (m_state == State::Data && now / 1000 - m_lastByteMs >= kFrameGapMs) {
            endFrame("pause");
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {m_master, POLLIN, 0}};
        // Sleeps until the next event, never for a negative time.
        const int64_t waitUs = std::max<int64_t>(0, nextEventUs(now) - nowUs());
        const timespec timeout{time_t(waitUs / 1'000'000), long(waitUs % 1'000'000) * 1000};
        // Unplugged, only stdin is polled; a signal that interrupts ppoll just runs the loop
        // again.
        if (::ppoll(fds, m_master >= 0 ? 2 : 1, &timeout, nullptr) < 0 && errno != EINTR) {
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            uint8_t buffer[256];
            // At most 256 bytes per pass; the rest is read on the next pass.
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                onBytes(buffer, size_t(n));
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // The end of input or a read error ends run with 0.
            if (n <= 0) {
                return 0;
            }
            input.append(buffer, size_t(n));
            // Only whole lines are handled; a partial line waits in input for the rest.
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
