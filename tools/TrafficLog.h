// Bus traffic as the can-utils log format, the lines candump -l writes and log2asc, log2long
// and canplayer read: "(SECONDS.MICROS) IFACE CANFRAME", one message a line. The interface is
// "lin" and the hardware handle. A LIN frame takes the form of a standard CAN frame, its ID
// (0..63) in the three hex digits of a standard ID. Bus-state changes and bus errors, which
// have no frame of their own, are SocketCAN error frames (CAN_ERR_FLAG, the classes in the
// ID, the details in the 8 data bytes), so every tool that reads a candump log reads them:
//   (1765651200.250104) lin1 021#0102A0FF            a frame
//   (1765651200.250104) lin1 20000004#0040000000820000  the bus became active
//   (1765651200.300112) lin1 20000008#0000000800900000  checksum error on frame 0x10
// The classes are those the kernel's drivers report for the same faults (and the manager's
// SocketCAN backend reads); data[5], which no CAN controller state uses, carries the LIN
// detail: 0x80 | the bus state on a state line (class CAN_ERR_CRTL), 0x80 | the frame ID on
// an error line.
#pragma once

#include "linapi/VornApi.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// One line, without its line break; the interface is "lin" and msg.HwHandle.
std::string formatLogLine(const TLinRcvMsg& msg, uint64_t timeUs);

struct LogEntry {
    uint64_t timeUs = 0;
    std::string interface;
    // The frame, state change or error the line holds. HwHandle is N for an interface named
    // "linN", else 0. An error line's BusState is the interface's last state line before it
    // (active when none came before); what was received of the faulty frame is not kept.
    TLinRcvMsg message{};
};

// Every line of a log, in file order: frames, state and error lines. Blank lines and lines that
// do not start with '(' (comments, as can-utils skips them) are skipped; error frames that
// carry no LIN meaning (CAN controller notices) too. False with *error naming the first bad
// line ("line 3: ...").
bool parseLog(std::string_view text, std::vector<LogEntry>* entries, std::string* error);

// The recorder's side: takes messages as the receive queue gives them and writes them in time
// order. Each channel's target time becomes wall-clock time through the offset measured when
// the recording started; with target time the lines keep that order but show the target time.
// A state change to active is stamped with the frame that made the bus active, so it never
// comes after the traffic it announces.
class TrafficLogWriter {
public:
    // Lines wait this long for messages stamped earlier before they are written.
    static constexpr uint64_t kHoldUs = 1'000'000;

    TrafficLogWriter(FILE* out, bool targetTime) : m_out(out), m_targetTime(targetTime) {}

    // Wall-clock microseconds less the channel's target time.
    void setClockOffset(THwHandle hw, int64_t offsetUs) { m_offsetUs[hw] = offsetUs; }
    void add(const TLinRcvMsg& msg);
    // Writes the lines stamped before nowWallUs - kHoldUs (every line when `all`), and flushes.
    // False on a write error, with errno set.
    bool write(uint64_t nowWallUs, bool all);
    uint64_t linesWritten() const { return m_written; }

private:
    struct Pending {
        uint64_t wallUs;
        uint64_t seq;
        TLinRcvMsg msg;
    };
    uint64_t wallTime(const TLinRcvMsg& msg) const;
    void restamp(Pending& p, uint64_t wallUs) const;
    void stampActiveAtCause(Pending& state);
    void moveAwaitedState(const Pending& frame);

    FILE* m_out;
    bool m_targetTime;
    std::map<THwHandle, int64_t> m_offsetUs;
    std::vector<Pending> m_pending;
    uint64_t m_seq = 0;
    uint64_t m_written = 0;
    uint64_t m_writtenUpToUs = 0;
    // Per channel: the wall time of the last state line, and the sequence number of a pending
    // "active" whose cause may still arrive (0: none).
    std::map<THwHandle, uint64_t> m_lastStateUs;
    std::map<THwHandle, uint64_t> m_awaitingCause;
};

} // namespace vorn
