#include "manager/SerialBackend.h"

#include "manager/LinFrame.h"
#include "manager/MonotonicClock.h"

#include <algorithm>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vorn {
namespace {

constexpr uint64_t kProbeEveryUs = 1'000'000;
constexpr uint64_t kMaxCatchUpUs = 200'000;
// How often a master looks whether its break has left a UART that is still sending it.
constexpr uint64_t kDrainPollUs = 200;
// The longest a failed frame's rest may keep a master from sending.
constexpr uint64_t kMaxSettleUs = 200'000;

uint64_t nominalUs(uint64_t bits, uint16_t bitRate) {
    return (bits * 1'000'000 + bitRate - 1) / bitRate;
}

} // namespace

uint8_t SerialBackend::wakeUpByte(uint16_t bitRate) {
    const uint64_t bitUs = nominalUs(1, bitRate ? bitRate : 19200);
    const uint64_t bits = std::clamp<uint64_t>(1000 / std::max<uint64_t>(bitUs, 1), 1, 8);
    return uint8_t(0xFF << (bits - 1));
}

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
    m_heldZero = false;
    m_hunting = false;
    m_dominantRun = 0;
    kick(nowUs);
}

void SerialBackend::reset() {
    resetWire();
    m_wakeUpSent = false;
    m_frames.clear();
    m_phase = Phase::Idle;
    m_heldZero = false;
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

void SerialBackend::write(const std::vector<uint8_t>& bytes) {
    if (!m_port.write(bytes.data(), bytes.size()) && m_port.lost()) {
        lose("write failed");
    }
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
                m_ownHeader = true;
                m_echo = {wakeUpByte(lineRate())};
                m_echoBreak = false;
                m_echoed = 0;
                m_busFreeUs = nowUs + kWakeUpDelayUs;
                m_scheduler.holdUntil(m_busFreeUs);
                m_phase = Phase::WakeUp;
                m_deadlineUs = nowUs + lin::byteUs(lineRate()) + m_latencyUs;
                write(m_echo);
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

// The break is a 0x00 at two thirds of the bit rate; the rest follows at the
// full rate as soon as the break has left the UART, without waiting for its
// echo: every echo is checked as it comes back.
void SerialBackend::startFrame(const BusFrame& header, uint64_t nowUs) {
    m_frame = header;
    m_frame.error = 0;
    m_ownHeader = true;
    m_frameStartUs = nowUs;
    m_answer.clear();
    m_heldZero = false;
    m_awaitAnswer = false;
    m_expectLength = header.length;
    m_afterBreak = {lin::kSyncByte};
    if (!m_probe) {
        m_afterBreak.push_back(lin::protectedId(header.id));
        const BusFrame* entry = header.request ? m_frames.response(header.id) : nullptr;
        if (entry) {
            // Our own slave task answers our own header.
            m_frame.length = entry->length;
            std::copy(std::begin(entry->data), std::end(entry->data), m_frame.data);
            m_frame.sender = entry->sender;
        }
        if (!header.request || entry) {
            m_afterBreak.insert(m_afterBreak.end(), m_frame.data, m_frame.data + m_frame.length);
            m_afterBreak.push_back(m_frames.checksumOf(header.id, m_frame.data, m_frame.length));
        } else {
            m_awaitAnswer = true;
        }
    }
    m_echo = {0x00};
    m_echo.insert(m_echo.end(), m_afterBreak.begin(), m_afterBreak.end());
    m_echoBreak = true;
    m_echoed = 0;
    const uint64_t dataBytes = m_afterBreak.size() > 3 ? m_afterBreak.size() - 3 : 0;
    m_deadlineUs = nowUs + lin::maxFrameUs(uint8_t(dataBytes), lineRate()) + m_latencyUs;
    m_port.setBitRate(breakRate(lineRate()));
    write({0x00});
    m_phase = Phase::BreakOut;
    if (m_port.isOpen() && m_port.outputDrained()) {
        sendAfterBreak(nowUs);
    }
}

void SerialBackend::sendAfterBreak(uint64_t) {
    m_port.setBitRate(lineRate());
    m_phase = Phase::Echo;
    write(m_afterBreak);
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
    m_echoBreak = false;
    m_echoed = 0;
    m_phase = Phase::Echo;
    m_deadlineUs = nowUs + lin::maxResponseUs(entry.length, lineRate()) + m_latencyUs;
    write(m_echo);
}

// ---- Time ----

void SerialBackend::onTimer() {
    uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_timerFd, &expirations, sizeof expirations);
    const uint64_t nowUs = monotonicMicroseconds();
    // What came in before the deadline counts: on a busy machine the timer
    // and the port's bytes may be handled late, in either order.
    readPort(0, nowUs);
    if (m_phase == Phase::BreakOut && m_port.isOpen() && m_port.outputDrained()) {
        sendAfterBreak(nowUs);
    }
    if (m_phase == Phase::Response && m_answerEndUs && nowUs >= m_answerEndUs) {
        evaluateResponse(nowUs);
    } else if (m_phase == Phase::Settle && nowUs >= m_settleEndUs) {
        m_phase = Phase::Idle;
    } else if (m_phase != Phase::Idle && m_phase != Phase::Settle && nowUs >= m_deadlineUs) {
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
        // A break and then silence: a header cut short; on a shorted bus or in
        // what remains of a failed frame, nothing to report.
        if (m_wireShorted || m_hunting) {
            m_phase = Phase::Idle;
        } else {
            finishError(LinBusErrFraming, nowUs);
        }
        break;
    case Phase::Dominant:
        // A UART that marks breaks reads a line held low as one break and
        // then nothing: the line never came back.
        if (m_port.marksBreaks() && m_lastSymbol.kind == WireSymbol::Kind::Break) {
            enterShorted(nowUs);
        } else {
            finishError(LinBusErrBit, nowUs);
        }
        break;
    case Phase::WakeUp:
        m_phase = Phase::Idle;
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
    if (m_phase == Phase::Settle) {
        wakeUs = m_settleEndUs;
    } else if (m_phase != Phase::Idle) {
        wakeUs = m_deadlineUs;
        if (m_phase == Phase::Response && m_answerEndUs) {
            wakeUs = std::min(wakeUs, m_answerEndUs);
        } else if (m_phase == Phase::BreakOut) {
            wakeUs = std::min(wakeUs, nowUs + kDrainPollUs);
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

// A frame holds the bus for at least its bit time, whatever the port is: a
// pseudo-terminal or a driver with a deep buffer takes bytes faster than a
// bus carries them.
void SerialBackend::backToIdle(uint64_t nowUs) {
    m_phase = Phase::Idle;
    m_heldZero = false;
    if (m_ownHeader) {
        const uint8_t length = m_frame.length ? m_frame.length : m_expectLength;
        m_busFreeUs = std::max(m_busFreeUs, m_frameStartUs + nominalUs(lin::nominalFrameBits(length),
                                                                       lineRate()));
    }
    m_busFreeUs = std::max(m_busFreeUs, nowUs);
    m_port.setBitRate(lineRate());
}

void SerialBackend::finishFrame(uint64_t nowUs) {
    m_frame.endUs = nowUs;
    m_frame.error = 0;
    m_asleep = lin::isSleepCommand(m_frame.id, m_frame.data, m_frame.length);
    m_wakeUpSent = false;
    m_wireShorted = false;
    m_hunting = false;
    m_finished.push_back(m_frame);
    backToIdle(nowUs);
}

// One error per frame: after it, nothing is reported before the next break
// (or a pause). The rest of a master's own echo, when it comes late, must pass
// before the master sends again, so it is not read as the next frame's echo
// or as a header.
void SerialBackend::finishError(uint8_t error, uint64_t nowUs) {
    m_frame.endUs = nowUs;
    m_frame.error = error;
    m_finished.push_back(m_frame);
    const bool own = m_ownHeader;
    backToIdle(nowUs);
    m_hunting = true;
    if (own && m_echoed < m_echo.size()) {
        m_phase = Phase::Settle;
        m_settleCapUs = nowUs + kMaxSettleUs;
        m_settleEndUs = std::min(nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs, m_settleCapUs);
    }
}

void SerialBackend::enterShorted(uint64_t nowUs) {
    m_dominantRun = 0;
    if (!m_wireShorted) {
        m_wireShorted = true;
        m_frame.endUs = nowUs;
        m_frame.error = LinBusErrShorted;
        m_finished.push_back(m_frame);
    }
    m_nextProbeUs = nowUs + kProbeEveryUs;
    backToIdle(nowUs);
    m_hunting = true;
}

} // namespace vorn
