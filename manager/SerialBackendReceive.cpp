// SerialBackend's receiving side: the bytes, breaks and framing errors the
// port reads, through the state machine that a break always resets. Sending,
// time and outcomes are in SerialBackend.cpp.
#include "manager/SerialBackend.h"

#include "manager/LinFrame.h"
#include "manager/MonotonicClock.h"

#include <algorithm>
#include <sys/epoll.h>

namespace vorn {

void SerialBackend::onReadable(uint32_t events) {
    const uint64_t nowUs = monotonicMicroseconds();
    readPort(events, nowUs);
    kick(nowUs);
}

void SerialBackend::readPort(uint32_t events, uint64_t nowUs) {
    while (m_port.isOpen()) {
        m_symbols.clear();
        const long n = m_port.read(&m_symbols);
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
        for (const WireSymbol& symbol : m_symbols) {
            onSymbol(symbol, nowUs);
        }
    }
}

void SerialBackend::onSymbol(WireSymbol symbol, uint64_t nowUs) {
    m_lastActivityUs = nowUs;
    // A frame's bytes follow each other; after a pause the failed one is over.
    if (m_hunting && nowUs - m_lastSymbolUs > 4 * lin::byteUs(lineRate())) {
        m_hunting = false;
    }
    m_lastSymbolUs = nowUs;
    m_lastSymbol = symbol;
    if (trackDominant(symbol, nowUs)) {
        return;
    }
    switch (m_phase) {
    case Phase::Settle:
        // The rest of our failed frame's echo, late: it is passed over. Anything
        // else is the bus going on.
        if (m_echoed < m_echo.size() && echoMatches(symbol)) {
            m_settleEndUs = std::min(nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs, m_settleCapUs);
            if (++m_echoed == m_echo.size()) {
                m_phase = Phase::Idle;
            }
        } else {
            m_phase = Phase::Idle;
            onHeaderSymbol(symbol, nowUs);
        }
        break;
    case Phase::WakeUp:
    case Phase::BreakOut:
    case Phase::Echo:
        onEchoSymbol(symbol, nowUs);
        break;
    case Phase::Dominant:
        if (!symbol.dominant()) {
            finishError(LinBusErrBit, nowUs);
        }
        break;
    case Phase::Response:
        onAnswerSymbol(symbol, nowUs);
        break;
    case Phase::Idle:
    case Phase::Sync:
    case Phase::Pid:
        onHeaderSymbol(symbol, nowUs);
        break;
    }
}

// A line held dominant reads as dominant characters one after the other; when
// they add up to more than the longest frame, the bus is shorted. A character
// that comes long after the one before starts a new count: two zero bytes with
// idle time between them are not one dominant stretch. True when it entered
// the short.
bool SerialBackend::trackDominant(WireSymbol symbol, uint64_t nowUs) {
    if (!symbol.dominant()) {
        m_dominantRun = 0;
        m_wireShorted = false; // the bus moves again
        return false;
    }
    const uint64_t byteUs = lin::byteUs(lineRate());
    const bool follows = m_dominantRun > 0 && nowUs - m_lastDominantUs <= 2 * byteUs + m_latencyUs;
    m_dominantRun = follows ? m_dominantRun + 1 : 1;
    m_lastDominantUs = nowUs;
    if (uint64_t(m_dominantRun) * byteUs > lin::maxFrameUs(lin::kMaxDataLength, lineRate())) {
        enterShorted(nowUs);
        return true;
    }
    return false;
}

bool SerialBackend::echoMatches(WireSymbol symbol) const {
    if (m_echoBreak && m_echoed == 0) {
        return symbol.dominant(); // the break: read as 0x00 at its own rate, or as a break
    }
    return symbol.kind == WireSymbol::Kind::Byte && symbol.byte == m_echo[m_echoed];
}

void SerialBackend::onEchoSymbol(WireSymbol symbol, uint64_t nowUs) {
    if (!echoMatches(symbol)) {
        if (symbol.dominant() && m_echo[m_echoed] != 0 && m_phase != Phase::WakeUp) {
            m_phase = Phase::Dominant; // a bit error, unless the line stays low
        } else {
            ++m_echoed; // the rest of the echo may still follow
            finishError(symbol.kind == WireSymbol::Kind::Framing ? LinBusErrFraming : LinBusErrBit,
                        nowUs);
        }
        return;
    }
    if (++m_echoed == m_echo.size()) {
        onEchoDone(nowUs);
    }
}

void SerialBackend::onEchoDone(uint64_t nowUs) {
    if (m_phase == Phase::WakeUp) {
        m_phase = Phase::Idle;
        return;
    }
    if (m_probe) {
        m_probe = false;
        backToIdle(nowUs);
    } else if (m_awaitAnswer) {
        m_phase = Phase::Response;
        m_heldZero = false;
        m_answerEndUs = 0;
        m_deadlineUs = nowUs +
                       lin::maxResponseUs(m_expectLength ? m_expectLength : lin::kMaxDataLength,
                                          lineRate()) +
                       m_latencyUs;
    } else {
        finishFrame(nowUs);
    }
}

bool SerialBackend::answerLooksComplete() const {
    return m_answer.size() >= 2 &&
           m_answer.back() ==
               m_frames.checksumOf(m_frame.id, m_answer.data(), uint8_t(m_answer.size() - 1));
}

// An answer ends when its length is reached, at its deadline, at a pause after
// a complete-looking answer of unknown length, or at a break. Where the port
// marks no breaks, a 0x00 is held back until the next byte tells whether it
// was data or a break (0x55 follows a break).
void SerialBackend::onAnswerSymbol(WireSymbol symbol, uint64_t nowUs) {
    if (symbol.kind == WireSymbol::Kind::Break) {
        evaluateResponse(nowUs);
        beginHeader(Phase::Sync, nowUs);
        return;
    }
    if (symbol.kind == WireSymbol::Kind::Framing) {
        finishError(LinBusErrFraming, nowUs);
        return;
    }
    const size_t total = m_expectLength ? size_t(m_expectLength) + 1 : lin::kMaxDataLength + 1;
    if (m_heldZero) {
        m_heldZero = false;
        if (symbol.byte == lin::kSyncByte) {
            evaluateResponse(nowUs);
            beginHeader(Phase::Pid, nowUs);
            return;
        }
        takeAnswerByte(0x00, nowUs);
        if (m_phase != Phase::Response) {
            onSymbol(symbol, nowUs); // the frame ended with the held byte
            return;
        }
    }
    if (symbol.byte == 0x00 && !m_port.marksBreaks() && m_answer.size() + 1 < total) {
        m_heldZero = true;
        m_answer.push_back(0x00);
        if (!m_expectLength && answerLooksComplete()) {
            m_answerEndUs = nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs / 4;
        }
        m_answer.pop_back();
        return;
    }
    takeAnswerByte(symbol.byte, nowUs);
}

void SerialBackend::takeAnswerByte(uint8_t byte, uint64_t nowUs) {
    m_answer.push_back(byte);
    const size_t total = m_expectLength ? size_t(m_expectLength) + 1 : lin::kMaxDataLength + 1;
    if (m_answer.size() >= total) {
        evaluateResponse(nowUs);
    } else if (!m_expectLength && answerLooksComplete()) {
        // Looks complete; ends unless more bytes follow soon.
        m_answerEndUs = nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs / 4;
    } else {
        m_answerEndUs = 0;
    }
}

void SerialBackend::beginHeader(Phase phase, uint64_t nowUs) {
    m_phase = phase;
    m_hunting = false;
    m_heldZero = false;
    m_ownHeader = false;
    m_frame = BusFrame{};
    m_deadlineUs = nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs;
}

// Bytes nobody of ours sent: a foreign master's header, a wake-up, noise.
// Outside a header everything up to the next break is ignored, as a LIN node
// does; a header that goes wrong is a framing or parity error.
void SerialBackend::onHeaderSymbol(WireSymbol symbol, uint64_t nowUs) {
    const bool isBreak = symbol.kind == WireSymbol::Kind::Break ||
                         (!m_port.marksBreaks() && symbol.dominant());
    switch (m_phase) {
    case Phase::Idle:
        if (isBreak) {
            const bool hunting = m_hunting;
            beginHeader(Phase::Sync, nowUs);
            m_hunting = hunting && !m_port.marksBreaks(); // a 0x00 is a break once 0x55 follows
        } else if (m_asleep && m_mode != LinModeMaster) {
            m_asleep = false; // a master's wake-up pulse
        }
        break;
    case Phase::Sync:
        if (symbol.kind == WireSymbol::Kind::Byte && symbol.byte == lin::kSyncByte) {
            m_hunting = false;
            m_phase = Phase::Pid;
            m_deadlineUs = nowUs + 2 * lin::byteUs(lineRate()) + m_latencyUs;
        } else if (!symbol.dominant()) {
            if (m_hunting) {
                m_phase = Phase::Idle; // a 0x00 in what remains of a failed frame
            } else {
                finishError(LinBusErrFraming, nowUs);
            }
        }
        break;
    case Phase::Pid:
        if (symbol.kind == WireSymbol::Kind::Byte) {
            onHeaderSeen(symbol.byte, nowUs);
        } else if (symbol.kind == WireSymbol::Kind::Break) {
            beginHeader(Phase::Sync, nowUs);
        } else {
            finishError(LinBusErrFraming, nowUs);
        }
        break;
    default:
        break;
    }
}

void SerialBackend::onHeaderSeen(uint8_t pid, uint64_t nowUs) {
    m_frame = BusFrame{};
    m_frame.id = pid & 0x3F;
    m_frame.request = true;
    m_frameStartUs = nowUs;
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
    m_heldZero = false;
    m_answerEndUs = 0;
    m_deadlineUs = nowUs + lin::maxResponseUs(lin::kMaxDataLength, lineRate()) + m_latencyUs;
}

void SerialBackend::evaluateResponse(uint64_t nowUs) {
    if (m_heldZero) {
        m_heldZero = false;
        m_answer.push_back(0x00);
    }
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

} // namespace vorn
