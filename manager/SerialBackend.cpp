#include "manager/SerialBackend.h"

#include "manager/LinFrame.h"
#include "manager/MonotonicClock.h"

#include <algorithm>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vorn {
namespace {

constexpr uint8_t kWakeUpByte = 0x80; // eight dominant bits: a wake-up pulse
constexpr uint64_t kProbeEveryUs = 1'000'000;
constexpr uint64_t kMaxCatchUpUs = 200'000;

} // namespace

std::unique_ptr<SerialBackend> SerialBackend::open(const std::string& path, uint64_t latencyUs,
                                                   FdWatchers& watchers, std::string* error) {
    std::unique_ptr<SerialBackend> backend(new SerialBackend(path, latencyUs, watchers));
    if (!backend->m_port.open(path, 19200, error)) {
        return nullptr;
    }
    backend->m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    SerialBackend* self = backend.get();
    if (backend->m_timerFd < 0 ||
        !watchers.watch(backend->m_port.fd(), EPOLLIN, [self](uint32_t e) { self->onReadable(e); }) ||
        !watchers.watch(backend->m_timerFd, EPOLLIN, [self](uint32_t) { self->onTimer(); })) {
        *error = "cannot watch the port";
        return nullptr;
    }
    return backend;
}

SerialBackend::SerialBackend(std::string path, uint64_t latencyUs, FdWatchers& watchers)
    : m_path(std::move(path)), m_latencyUs(latencyUs), m_watchers(watchers) {}

SerialBackend::~SerialBackend() {
    if (m_port.isOpen()) {
        m_watchers.unwatch(m_port.fd());
    }
    if (m_timerFd >= 0) {
        m_watchers.unwatch(m_timerFd);
        ::close(m_timerFd);
    }
}

void SerialBackend::lose(const char*) {
    if (m_port.isOpen()) {
        m_watchers.unwatch(m_port.fd());
        m_port.close();
    }
    m_phase = Phase::Idle;
}

// ---- What the registry asks ----

void SerialBackend::initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) {
    m_mode = mode;
    m_bitRate = bitRate;
    m_asleep = false;
    m_wakeUpSent = false;
    m_lastActivityUs = nowUs;
    if (mode != LinModeMaster) {
        m_scheduler.stopSchedule();
    }
    if (m_port.isOpen()) {
        m_port.setBitRate(lineRate());
        m_port.discardInput();
    }
    m_phase = Phase::Idle;
    kick(nowUs);
}

void SerialBackend::reset() {
    resetWire();
    m_wakeUpSent = false;
    m_frames.clear();
    m_phase = Phase::Idle;
    armTimer(monotonicMicroseconds());
}

void SerialBackend::setShorted(bool shorted, uint64_t nowUs) {
    m_injectedShort = shorted;
    m_lastActivityUs = nowUs;
    m_scheduler.holdUntil(nowUs);
    kick(nowUs);
}

// ---- Sending ----

bool SerialBackend::wantsToSend() const {
    return m_mode == LinModeMaster && m_bitRate != 0 && !m_injectedShort && present();
}

// Starts the next frame when the bus is ours and one is due; else waits for
// the time it will be.
void SerialBackend::kick(uint64_t nowUs) {
    if (m_phase == Phase::Idle && wantsToSend()) {
        if (nowUs > kMaxCatchUpUs) {
            m_scheduler.holdUntil(nowUs - kMaxCatchUpUs);
        }
        BusFrame header;
        uint64_t startUs = 0;
        if (m_wireShorted) {
            if (nowUs >= m_nextProbeUs) {
                m_nextProbeUs = nowUs + kProbeEveryUs;
                m_probe = true;
                startFrame(BusFrame{}, nowUs);
            }
        } else if (m_scheduler.peek(m_busFreeUs, &header, &startUs) && startUs <= nowUs) {
            if (m_asleep && !m_wakeUpSent) {
                // The bus counts as asleep until the frame after the pulse
                // has passed, as in the simulation.
                m_wakeUpSent = true;
                m_echo = {kWakeUpByte};
                m_echoed = 0;
                m_busFreeUs = nowUs + kWakeUpDelayUs;
                m_scheduler.holdUntil(m_busFreeUs);
                sendBytes(m_echo, Phase::WakeUp, nowUs + lin::byteUs(lineRate()) + m_latencyUs);
                armTimer(nowUs);
                return;
            }
            m_scheduler.take(m_busFreeUs,
                             lin::maxFrameUs(header.request && header.length == 0
                                                 ? lin::kMaxDataLength
                                                 : header.length,
                                             m_bitRate));
            m_probe = false;
            startFrame(header, nowUs);
        }
    }
    armTimer(nowUs);
}

void SerialBackend::startFrame(const BusFrame& header, uint64_t nowUs) {
    m_frame = header;
    m_frame.error = 0;
    m_answer.clear();
    m_awaitAnswer = false;
    m_expectLength = header.length;
    const uint8_t pid = lin::protectedId(header.id);
    m_pending = {lin::kSyncByte};
    if (!m_probe) {
        m_pending.push_back(pid);
        const BusFrame* entry = header.request ? m_frames.response(header.id) : nullptr;
        if (entry) {
            // Our own slave task answers our own header.
            m_frame.length = entry->length;
            std::copy(std::begin(entry->data), std::end(entry->data), m_frame.data);
            m_frame.sender = entry->sender;
        }
        if (!header.request || entry) {
            m_pending.insert(m_pending.end(), m_frame.data, m_frame.data + m_frame.length);
            m_pending.push_back(m_frames.checksumOf(header.id, m_frame.data, m_frame.length));
        } else {
            m_awaitAnswer = true;
        }
    }
    // The break: a 0x00 at half the bit rate, then the rest at the full rate
    // once its echo shows it has left.
    m_port.setBitRate(lineRate() / 2);
    m_echo = {0x00};
    m_echoed = 0;
    sendBytes(m_echo, Phase::Break, nowUs + 2 * lin::byteUs(lineRate() / 2) + m_latencyUs);
}

void SerialBackend::sendRest(uint64_t nowUs) {
    m_port.setBitRate(lineRate());
    m_echo = m_pending;
    m_echoed = 0;
    const uint64_t bytes = m_pending.size();
    sendBytes(m_pending, Phase::Echo,
              nowUs + lin::maxFrameUs(uint8_t(bytes > 2 ? bytes - 3 : 0), lineRate()) + m_latencyUs);
}

void SerialBackend::sendBytes(const std::vector<uint8_t>& bytes, Phase next, uint64_t deadlineUs) {
    m_phase = next;
    m_deadlineUs = deadlineUs;
    if (!m_port.write(bytes.data(), bytes.size()) && m_port.lost()) {
        lose("write failed");
    }
}

// A header from the wire for an ID in our response table: we answer it.
void SerialBackend::answerFromTable(const BusFrame& entry, uint64_t nowUs) {
    m_frame = entry;
    m_frame.request = true;
    m_frame.error = 0;
    m_probe = false;
    m_awaitAnswer = false;
    m_echo.assign(entry.data, entry.data + entry.length);
    m_echo.push_back(m_frames.checksumOf(entry.id, entry.data, entry.length));
    m_echoed = 0;
    sendBytes(m_echo, Phase::Echo, nowUs + lin::maxResponseUs(entry.length, lineRate()) + m_latencyUs);
}

// ---- Receiving ----

void SerialBackend::onReadable(uint32_t events) {
    const uint64_t nowUs = monotonicMicroseconds();
    uint8_t buffer[256];
    while (m_port.isOpen()) {
        const long n = m_port.read(buffer, sizeof buffer);
        if (n < 0) {
            lose("hung up");
            break;
        }
        if (n == 0) {
            if (events & (EPOLLHUP | EPOLLERR)) {
                lose("hung up");
            }
            break;
        }
        if (m_mode == LinModeNone) {
            continue; // not initialized: nobody listens
        }
        m_dropRead = false;
        for (long i = 0; i < n && !m_dropRead; ++i) {
            onByte(buffer[i], nowUs);
        }
        m_dropRead = false;
    }
    kick(nowUs);
}

void SerialBackend::onByte(uint8_t byte, uint64_t nowUs) {
    m_lastActivityUs = nowUs;
    // A line held dominant reads as a run of zero bytes; when it lasts longer
    // than any frame, the bus is shorted.
    if (byte != 0) {
        m_zeroRunSinceUs = 0;
    } else if (m_zeroRunSinceUs == 0) {
        m_zeroRunSinceUs = nowUs;
    } else if (nowUs - m_zeroRunSinceUs > lin::maxFrameUs(lin::kMaxDataLength, lineRate()) &&
               m_phase != Phase::Break) {
        enterShorted(nowUs);
        return;
    }
    switch (m_phase) {
    case Phase::WakeUp:
    case Phase::Break:
    case Phase::Echo:
        onEchoByte(byte, nowUs);
        break;
    case Phase::Response:
        m_answer.push_back(byte);
        if (m_answer.size() == size_t(m_expectLength ? m_expectLength + 1 : 9)) {
            evaluateResponse(nowUs);
        } else if (!m_expectLength && m_answer.size() >= 2 &&
                   m_answer.back() == m_frames.checksumOf(m_frame.id, m_answer.data(),
                                                          uint8_t(m_answer.size() - 1))) {
            // Looks complete; ends unless more bytes follow soon.
            m_answerEndUs = nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs / 4;
        }
        break;
    default:
        onForeignByte(byte, nowUs);
        break;
    }
}

void SerialBackend::onEchoByte(uint8_t byte, uint64_t nowUs) {
    if (m_wireShorted && byte != 0 && m_phase == Phase::Echo) {
        m_wireShorted = false; // the bus moves again
    }
    if (byte != m_echo[m_echoed]) {
        // The sync byte coming back dominant: the bus is held low.
        if (byte == 0 && m_phase == Phase::Echo && m_echoed == 0 && m_echo[0] == lin::kSyncByte) {
            enterShorted(nowUs);
        } else {
            finishError(LinBusErrBit, nowUs);
        }
        return;
    }
    if (++m_echoed < m_echo.size()) {
        return;
    }
    switch (m_phase) {
    case Phase::WakeUp:
        backToIdle(nowUs);
        break;
    case Phase::Break:
        sendRest(nowUs);
        break;
    default:
        if (m_probe) {
            m_probe = false;
            backToIdle(nowUs);
        } else if (m_awaitAnswer) {
            m_phase = Phase::Response;
            m_deadlineUs = nowUs +
                           lin::maxResponseUs(m_expectLength ? m_expectLength : lin::kMaxDataLength,
                                              lineRate()) +
                           m_latencyUs;
            m_answerEndUs = 0;
        } else {
            finishFrame(nowUs);
        }
        break;
    }
}

// Bytes nobody of ours sent: a foreign master's header, a wake-up, noise.
// Outside a header everything up to the next break is ignored, as a LIN node
// does; a header that goes wrong is a framing or parity error.
void SerialBackend::onForeignByte(uint8_t byte, uint64_t nowUs) {
    if (m_wireShorted && byte != 0) {
        m_wireShorted = false;
    }
    switch (m_phase) {
    case Phase::Idle:
        if (byte == 0) {
            m_phase = Phase::Sync;
            m_deadlineUs = nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs;
        } else if (m_asleep && m_mode != LinModeMaster) {
            m_asleep = false; // a master's wake-up pulse
        }
        break;
    case Phase::Sync:
        if (byte == lin::kSyncByte) {
            m_phase = Phase::Pid;
            m_deadlineUs = nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs;
        } else if (byte != 0) {
            m_frame = BusFrame{};
            finishError(LinBusErrFraming, nowUs);
        }
        break;
    case Phase::Pid:
        onHeaderSeen(byte, nowUs);
        break;
    default:
        break;
    }
}

void SerialBackend::onHeaderSeen(uint8_t pid, uint64_t nowUs) {
    m_frame = BusFrame{};
    m_frame.id = pid & 0x3F;
    m_frame.request = true;
    if (!lin::parityOk(pid)) {
        finishError(LinBusErrParity, nowUs);
        return;
    }
    if (const BusFrame* entry = m_frames.response(m_frame.id)) {
        answerFromTable(*entry, nowUs);
        return;
    }
    m_phase = Phase::Response;
    m_expectLength = 0;
    m_answer.clear();
    m_answerEndUs = 0;
    m_deadlineUs = nowUs + lin::maxResponseUs(lin::kMaxDataLength, lineRate()) + m_latencyUs;
}

void SerialBackend::evaluateResponse(uint64_t nowUs) {
    if (m_answer.empty()) {
        finishError(LinBusErrNoResponse, nowUs);
        return;
    }
    const auto length = uint8_t(std::min<size_t>(m_answer.size() - 1, lin::kMaxDataLength));
    m_frame.length = length;
    std::copy(m_answer.begin(), m_answer.begin() + length, m_frame.data);
    m_frame.sender = 0;
    const bool complete = !m_expectLength || m_answer.size() == size_t(m_expectLength) + 1;
    if (!complete || m_answer[length] != m_frames.checksumOf(m_frame.id, m_frame.data, length)) {
        finishError(LinBusErrChecksum, nowUs);
        return;
    }
    finishFrame(nowUs);
}

// ---- Time ----

void SerialBackend::onTimer() {
    uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_timerFd, &expirations, sizeof expirations);
    const uint64_t nowUs = monotonicMicroseconds();
    if (m_phase == Phase::Response && m_answerEndUs && nowUs >= m_answerEndUs) {
        evaluateResponse(nowUs);
    } else if (m_phase != Phase::Idle && nowUs >= m_deadlineUs) {
        onDeadline(nowUs);
    }
    kick(nowUs);
}

void SerialBackend::onDeadline(uint64_t nowUs) {
    switch (m_phase) {
    case Phase::Response:
        evaluateResponse(nowUs);
        break;
    case Phase::Sync:
    case Phase::Pid:
        // A break and then silence: a header cut short; on a shorted bus, only
        // the end of the short.
        m_frame = BusFrame{};
        if (m_wireShorted) {
            backToIdle(nowUs);
        } else {
            finishError(LinBusErrFraming, nowUs);
        }
        break;
    default:
        // Our bytes never came back: nothing drives the bus (no transceiver
        // power) or it is stuck.
        if (m_probe || m_wireShorted) {
            m_probe = false;
            backToIdle(nowUs);
        } else {
            finishError(LinBusErrBit, nowUs);
        }
        break;
    }
}

void SerialBackend::armTimer(uint64_t nowUs) {
    if (m_timerFd < 0) {
        return;
    }
    uint64_t wakeUs = 0;
    if (m_phase != Phase::Idle) {
        wakeUs = m_deadlineUs;
        if (m_phase == Phase::Response && m_answerEndUs) {
            wakeUs = std::min(wakeUs, m_answerEndUs);
        }
    } else if (wantsToSend()) {
        BusFrame header;
        uint64_t startUs = 0;
        if (m_wireShorted) {
            wakeUs = m_nextProbeUs;
        } else if (m_scheduler.peek(m_busFreeUs, &header, &startUs)) {
            wakeUs = startUs;
        }
    }
    setTimerAt(m_timerFd, wakeUs, nowUs);
}

// ---- Outcomes ----

void SerialBackend::backToIdle(uint64_t nowUs) {
    m_phase = Phase::Idle;
    m_busFreeUs = std::max(m_busFreeUs, nowUs);
    m_port.setBitRate(lineRate());
}

void SerialBackend::finishFrame(uint64_t nowUs) {
    m_frame.endUs = nowUs;
    m_frame.error = 0;
    m_asleep = lin::isSleepCommand(m_frame.id, m_frame.data, m_frame.length);
    m_wakeUpSent = false;
    m_wireShorted = false;
    m_finished.push_back(m_frame);
    backToIdle(nowUs);
}

void SerialBackend::finishError(uint8_t error, uint64_t nowUs) {
    m_frame.endUs = nowUs;
    m_frame.error = error;
    m_finished.push_back(m_frame);
    backToIdle(nowUs);
    // The rest of a failed frame may still be arriving: it is not a new one.
    m_port.discardInput();
    m_dropRead = true;
}

void SerialBackend::enterShorted(uint64_t nowUs) {
    m_zeroRunSinceUs = 0;
    if (!m_wireShorted) {
        m_wireShorted = true;
        m_frame.endUs = nowUs;
        m_frame.error = LinBusErrShorted;
        m_finished.push_back(m_frame);
    }
    m_nextProbeUs = nowUs + kProbeEveryUs;
    backToIdle(nowUs);
    m_port.discardInput();
    m_dropRead = true;
}

} // namespace vorn
