/*
 * Converts LIN messages to candump-style text lines and back, and orders the lines as they are
 * written. formatLogLine writes data frames as a three-digit ID#DATA. It encodes bus states and
 * bus errors as SocketCAN error frames whose data[5] holds kLinDetail plus the state or frame ID.
 * parseLog reads such lines back: busErrorOf maps the error classes to LIN error kinds, and
 * controller notices without a LIN meaning are skipped. TrafficLogWriter keeps messages pending,
 * moves an "active" state back to the frame that caused it, and write emits the sorted lines that
 * are older than kHoldUs.
 */
#include "tools/TrafficLog.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstddef>
#include <linux/can.h>
#include <linux/can/error.h>

namespace vorn {
namespace {

// data[5] of our own error frames: this bit, and the bus state or the frame ID.
constexpr uint8_t kLinDetail = 0x80;
constexpr size_t kMaxInterfaceName = 15; // IFNAMSIZ less the terminator

// The error classes that go into the CAN ID, and the CAN_ERR_DLC data bytes of an error frame.
struct ErrorFrame {
    canid_t classes = 0;
    uint8_t data[CAN_ERR_DLC] = {};
};

ErrorFrame stateFrame(uint8_t state) {
    ErrorFrame f;
    // A shorted bus also sets the bus-off class. parseErrorFrame tests for CRTL with the
    // kLinDetail bit before it calls busErrorOf, so this frame reads back as a state, not as a
    // shorted error.
    f.classes = CAN_ERR_CRTL | (state == LinBusShortGround ? CAN_ERR_BUSOFF : 0);
    f.data[1] = state == LinBusActive ? CAN_ERR_CRTL_ACTIVE : CAN_ERR_CRTL_UNSPEC;
    f.data[5] = kLinDetail | state;
    return f;
}

// The classes a driver reports for each LIN fault; busErrorOf reads them back.
ErrorFrame errorFrame(uint16_t kind, uint8_t frameId) {
    ErrorFrame f;
    switch (kind) {
    case LinBusErrNoResponse:
        f.classes = CAN_ERR_ACK;
        break;
    case LinBusErrChecksum:
        f.classes = CAN_ERR_PROT;
        f.data[3] = CAN_ERR_PROT_LOC_CRC_SEQ;
        break;
    case LinBusErrParity:
        f.classes = CAN_ERR_PROT;
        f.data[3] = CAN_ERR_PROT_LOC_ID04_00;
        break;
    case LinBusErrBit:
        f.classes = CAN_ERR_PROT;
        f.data[2] = CAN_ERR_PROT_BIT;
        break;
    case LinBusErrShorted:
        f.classes = CAN_ERR_BUSOFF;
        break;
    default: // framing, and anything unknown: bytes that form no frame
        f.classes = CAN_ERR_PROT;
        f.data[2] = CAN_ERR_PROT_FORM;
        break;
    }
    // Only the six ID bits are kept, so frame 0x21 gives data[5] = 0xA1. The top bit marks the
    // frame as written by this code when it is read back.
    f.data[5] = kLinDetail | (frameId & 0x3F);
    return f;
}

uint16_t busErrorOf(canid_t classes, const uint8_t* data) {
    // The order decides mixed classes: bus-off wins over a missing ACK, and a missing ACK wins
    // over protocol detail. The CRC delimiter and the BIT0/BIT1 flags are accepted as well,
    // because other writers may set them.
    if (classes & CAN_ERR_BUSOFF) {
        return LinBusErrShorted;
    }
    if (classes & CAN_ERR_ACK) {
        return LinBusErrNoResponse;
    }
    if (classes & CAN_ERR_PROT) {
        if (data[3] == CAN_ERR_PROT_LOC_CRC_SEQ || data[3] == CAN_ERR_PROT_LOC_CRC_DEL) {
            return LinBusErrChecksum;
        }
        if (data[3] == CAN_ERR_PROT_LOC_ID04_00) {
            return LinBusErrParity;
        }
        // A protocol error with no recognised location or bit flag counts as framing, the same
        // class errorFrame writes for it.
        if (data[2] & (CAN_ERR_PROT_BIT | CAN_ERR_PROT_BIT0 | CAN_ERR_PROT_BIT1)) {
            return LinBusErrBit;
        }
        return LinBusErrFraming;
    }
    return 0;
}

bool knownState(uint8_t state) {
    return state == LinBusNotInitialized || state == LinBusAutoBaudRate ||
           state == LinBusActive || state == LinBusSleep || state == LinBusShortGround;
}

void appendHex(std::string* out, const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; ++i) {
        out->push_back(digits[data[i] >> 4]);
        out->push_back(digits[data[i] & 0xF]);
    }
}

template <typename T> bool hex(std::string_view text, T* value) {
    // The whole text must be consumed and must not be empty. from_chars also fails when the value
    // does not fit T, for example three digits for a uint8_t.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "(S.U)" with exactly six digits of microseconds, as candump writes it.
bool parseTime(std::string_view text, uint64_t* timeUs) {
    // Exactly six characters must sit between the first dot and the closing parenthesis. For
    // "(12.345678)" the size is 11 and the dot is at 3, so 11 - 3 - 2 = 6.
    const size_t dot = text.find('.');
    if (text.size() < 4 || text.front() != '(' || text.back() != ')' || dot == text.npos ||
        text.size() - dot - 2 != 6) {
        return false;
    }
    uint64_t seconds = 0, micros = 0;
    const std::string_view s = text.substr(1, dot - 1), u = text.substr(dot + 1, 6);
    const auto a = std::from_chars(s.data(), s.data() + s.size(), seconds);
    const auto b = std::from_chars(u.data(), u.data() + u.size(), micros);
    // The bound on seconds keeps seconds * 1000000 + micros within uint64_t, because micros is at
    // most 999999. An empty seconds part, as in "(.123456)", is rejected.
    if (a.ec != std::errc() || a.ptr != s.data() + s.size() || b.ec != std::errc() ||
        b.ptr != u.data() + u.size() || s.empty() || seconds > UINT64_MAX / 1000000 - 1) {
        return false;
    }
    *timeUs = seconds * 1000000 + micros;
    return true;
}

bool parseData(std::string_view text, uint8_t* data, uint8_t* length, std::string* why) {
    // An empty text is allowed and gives length 0. An odd number of digits can never form whole
    // bytes.
    if (text.size() % 2 != 0 || text.size() > 16) {
        *why = "expected 0 to 8 data bytes in hexadecimal after '#'";
        return false;
    }
    *length = static_cast<uint8_t>(text.size() / 2);
    for (size_t i = 0; i < *length; ++i) {
        if (!hex(text.substr(2 * i, 2), &data[i])) {
            *why = "expected 0 to 8 data bytes in hexadecimal after '#'";
            return false;
        }
    }
    return true;
}

// An error frame: a LIN state or error, or nothing (*skip) for a CAN controller notice.
bool parseErrorFrame(canid_t classes, std::string_view dataText, TLinRcvMsg* msg, bool* skip,
                     std::string* why) {
    uint8_t data[CAN_ERR_DLC] = {};
    uint8_t length = 0;
    if (!parseData(dataText, data, &length, why)) {
        return false;
    }
    // A short data field leaves the remaining bytes at zero. The kLinDetail bit tells a frame from
    // formatLogLine apart from a notice written by a CAN driver.
    const bool ours = (data[5] & kLinDetail) != 0;
    if ((classes & CAN_ERR_CRTL) && ours) {
        msg->Type = LinMsgBusState;
        msg->BusState = data[5] & ~kLinDetail;
        if (!knownState(msg->BusState)) {
            *why = "unknown bus state " + std::to_string(msg->BusState) + " in data byte 5";
            return false;
        }
        return true;
    }
    // Classes that map to no LIN error, such as a controller notice without the kLinDetail bit,
    // set *skip so that parseLog drops the line without failing.
    msg->ErrorCode = busErrorOf(classes, data);
    if (msg->ErrorCode == 0) {
        *skip = true;
        return true;
    }
    msg->Type = LinMsgError;
    // The frame ID is trusted only from frames that carry the kLinDetail bit. Foreign error frames
    // get 0.
    msg->FrameId = ours ? data[5] & 0x3F : 0;
    return true;
}

bool parseCanFrame(std::string_view text, TLinRcvMsg* msg, bool* skip, std::string* why) {
    const size_t hash = text.find('#');
    if (hash == text.npos) {
        *why = "expected a frame ID#DATA";
        return false;
    }
    const std::string_view id = text.substr(0, hash), data = text.substr(hash + 1);
    if (!data.empty() && data.front() == '#') {
        *why = "a CAN FD frame ('##') is no LIN frame";
        return false;
    }
    if (!data.empty() && (data.front() == 'R' || data.front() == 'r')) {
        *why = "a remote frame ('#R') is no LIN frame";
        return false;
    }
    uint32_t value = 0;
    // An error frame needs all eight hex digits, the error flag set, and no extended or remote
    // flag. An eight-digit ID without them falls through to the three-digit check and is rejected
    // there.
    if (id.size() == 8 && hex(id, &value) && (value & CAN_ERR_FLAG) &&
        !(value & (CAN_EFF_FLAG | CAN_RTR_FLAG))) {
        return parseErrorFrame(value & CAN_ERR_MASK, data, msg, skip, why);
    }
    // LIN frame IDs have six bits, so only 000 to 03F are accepted.
    if (id.size() != 3 || !hex(id, &value) || value > 63) {
        *why = "expected a frame ID of 000 to 03F (or an error frame)";
        return false;
    }
    msg->Type = LinMsgStandard;
    msg->FrameId = static_cast<uint8_t>(value);
    return parseData(data, msg->Data, &msg->Length, why);
}

bool validInterface(std::string_view name) {
    return !name.empty() && name.size() <= kMaxInterfaceName &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
           });
}

THwHandle handleNamed(std::string_view name) {
    unsigned value = 0;
    // Names shorter than three characters yield an empty digit string instead of throwing. "lin12"
    // gives 12, while "lin012", "lin0" and "can0" give 0.
    const std::string_view digits = name.substr(std::min<size_t>(3, name.size()));
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (name.substr(0, 3) != "lin" || digits.empty() || digits.front() == '0' ||
        error != std::errc() || end != digits.data() + digits.size() || value > 0xFFFF) {
        return 0;
    }
    return static_cast<THwHandle>(value);
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        // Carriage returns count as blanks, so lines from CRLF files split cleanly.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// Newer candump versions add a field of flags after the frame (R/T: direction, ...).
bool isFlagsField(std::string_view text) {
    // Up to four capital letters count as a flags field, which a fourth word must be.
    return text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char c) {
               return c >= 'A' && c <= 'Z';
           });
}

} // namespace

std::string formatLogLine(const TLinRcvMsg& m, uint64_t timeUs) {
    char head[64];
    // Seconds are padded to ten digits and micros to six, and the interface is named "lin" plus
    // the handle. Frame 0x21 with bytes 01 02 at 1.5 s on handle 3 gives "(0000000001.500000) lin3
    // 021#0102".
    std::snprintf(head, sizeof head, "(%010" PRIu64 ".%06" PRIu64 ") lin%u ", timeUs / 1000000,
                  timeUs % 1000000, unsigned(m.HwHandle));
    std::string line = head;
    if (m.Type == LinMsgBusState || m.Type == LinMsgError) {
        const ErrorFrame f =
            m.Type == LinMsgBusState ? stateFrame(m.BusState) : errorFrame(m.ErrorCode, m.FrameId);
        char id[16];
        // The ID is eight uppercase hex digits with CAN_ERR_FLAG set, followed by all CAN_ERR_DLC
        // data bytes, even the ones that are zero.
        std::snprintf(id, sizeof id, "%08X#", unsigned(CAN_ERR_FLAG | f.classes));
        line += id;
        appendHex(&line, f.data, sizeof f.data);
        return line;
    }
    char id[8];
    // The ID is masked to six bits and the data is capped at eight bytes, so a bad Length cannot
    // read past Data.
    std::snprintf(id, sizeof id, "%03X#", unsigned(m.FrameId & 0x3F));
    line += id;
    appendHex(&line, m.Data, std::min<size_t>(m.Length, 8));
    return line;
}

bool parseLog(std::string_view text, std::vector<LogEntry>* entries, std::string* error) {
    entries->clear();
    std::map<std::string, uint8_t, std::less<>> lastState;
    size_t start = 0;
    // number counts every line, including skipped ones, so error messages point at the real line
    // in the file. Lines that do not start with '(' are passed over as comments or blanks.
    for (uint64_t number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() != '(') {
            continue;
        }
        const auto w = words(line);
        LogEntry entry;
        bool skip = false;
        std::string why;
        if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && !isFlagsField(w[3]))) {
            why = "expected \"(SECONDS.MICROS) IFACE ID#DATA\"";
        } else if (!parseTime(w[0], &entry.timeUs)) {
            why = "expected a time stamp (SECONDS.MICROS) with six digits of microseconds";
        } else if (!validInterface(w[1])) {
            why = "expected an interface name of 1 to 15 letters, digits, '_', '-' or '.'";
        } else {
            // The result is not tested directly. Every failing path inside sets why, and why is
            // checked below.
            parseCanFrame(w[2], &entry.message, &skip, &why);
        }
        if (!why.empty()) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        if (skip) {
            continue;
        }
        entry.interface = std::string(w[1]);
        // An interface that is not named "linN" gets handle 0, but its name is kept in
        // entry.interface.
        entry.message.HwHandle = handleNamed(w[1]);
        entry.message.TimeStamp = entry.timeUs;
        if (entry.message.Type == LinMsgBusState) {
            lastState[entry.interface] = entry.message.BusState;
        } else if (entry.message.Type == LinMsgError) {
            const auto state = lastState.find(entry.interface);
            // An error carries the last bus state logged on its interface, or LinBusActive if none
            // came before it.
            entry.message.BusState = state == lastState.end() ? uint8_t(LinBusActive) : state->second;
        }
        entries->push_back(std::move(entry));
    }
    return true;
}

uint64_t TrafficLogWriter::wallTime(const TLinRcvMsg& msg) const {
    const auto offset = m_offsetUs.find(msg.HwHandle);
    // The per-hardware offset is signed. A sum below zero is clamped to 0, and a handle with no
    // recorded offset uses 0.
    const int64_t wall = int64_t(msg.TimeStamp) + (offset == m_offsetUs.end() ? 0 : offset->second);
    return wall < 0 ? 0 : uint64_t(wall);
}

// Moves a line earlier, on both clocks; never before what was written already.
void TrafficLogWriter::restamp(Pending& p, uint64_t wallUs) const {
    // The new time never goes below m_writtenUpToUs, and it only moves the line earlier. With
    // p.wallUs 5000, wallUs 4200 and 4500 already written, the line moves 500 µs to 4500, and
    // TimeStamp moves by the same 500, stopping at 0.
    wallUs = std::max(wallUs, m_writtenUpToUs);
    const uint64_t earlier = p.wallUs > wallUs ? p.wallUs - wallUs : 0;
    p.wallUs -= earlier;
    p.msg.TimeStamp -= std::min<uint64_t>(earlier, p.msg.TimeStamp);
}

// The bus became active through the first frame after the previous state change: the
// manager may notice the change later than that frame ended.
void TrafficLogWriter::stampActiveAtCause(Pending& state) {
    const THwHandle hw = state.msg.HwHandle;
    // Only frames after the previous state change on this hardware can be the cause. With no
    // earlier change, any frame counts.
    const uint64_t after = m_lastStateUs.contains(hw) ? m_lastStateUs[hw] : 0;
    const Pending* cause = nullptr;
    // The earliest pending non-state message on the same hardware whose time lies after the
    // previous change and no later than this state is taken as the cause.
    for (const Pending& p : m_pending) {
        if (p.msg.HwHandle == hw && p.msg.Type != LinMsgBusState && p.wallUs > after &&
            p.wallUs <= state.wallUs && (!cause || p.wallUs < cause->wallUs)) {
            cause = &p;
        }
    }
    if (cause) {
        restamp(state, cause->wallUs);
    } else {
        // With no cause pending yet, the state's sequence number is remembered so that the next
        // frame on this hardware can still move it.
        m_awaitingCause[hw] = state.seq;
    }
}

// A frame that comes after the "active" it caused, but is stamped before it.
void TrafficLogWriter::moveAwaitedState(const Pending& frame) {
    const auto awaited = m_awaitingCause.find(frame.msg.HwHandle);
    if (awaited == m_awaitingCause.end()) {
        return;
    }
    for (Pending& p : m_pending) {
        // The state is moved only when the frame is stamped earlier. m_lastStateUs follows the new
        // time, so the next search starts from it.
        if (p.seq == awaited->second && frame.wallUs < p.wallUs) {
            restamp(p, frame.wallUs);
            m_lastStateUs[frame.msg.HwHandle] = p.wallUs;
        }
    }
    // Only the first frame after the state is considered, whether or not it moved the state.
    m_awaitingCause.erase(awaited);
}

void TrafficLogWriter::add(const TLinRcvMsg& msg) {
    // m_seq counts every added message, so seq gives arrival order for ties and identifies an
    // awaited state.
    Pending p{wallTime(msg), ++m_seq, msg};
    const THwHandle hw = msg.HwHandle;
    if (msg.Type == LinMsgBusState) {
        // A new state on this hardware ends any wait for the cause of the previous one, whatever
        // the new state is.
        m_awaitingCause.erase(hw);
        if (msg.BusState == LinBusActive) {
            stampActiveAtCause(p);
        }
        // Recorded after any restamp, so later cause searches start from the moved time.
        m_lastStateUs[hw] = p.wallUs;
    } else {
        moveAwaitedState(p);
    }
    m_pending.push_back(p);
}

bool TrafficLogWriter::write(uint64_t nowWallUs, bool all) {
    // At the same instant the frame comes first, then the state change it caused.
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
        // Ties on the wall time put a frame before a state change, and messages of the same kind
        // keep their arrival order by seq.
        const bool aStatus = a.msg.Type == LinMsgBusState, bStatus = b.msg.Type == LinMsgBusState;
        return a.wallUs != b.wallUs ? a.wallUs < b.wallUs
                                    : aStatus != bStatus ? bStatus : a.seq < b.seq;
    });
    // Lines newer than kHoldUs stay pending, because a later frame can still pull a state back
    // onto them. all writes everything, for example at the end.
    const uint64_t cutoff = nowWallUs > kHoldUs ? nowWallUs - kHoldUs : 0;
    size_t count = 0;
    while (count < m_pending.size() && (all || m_pending[count].wallUs < cutoff)) {
        const Pending& p = m_pending[count];
        // m_targetTime chooses which clock the line shows. Ordering always uses the wall time.
        const uint64_t stamp = m_targetTime ? p.msg.TimeStamp : p.wallUs;
        const std::string line = formatLogLine(p.msg, stamp) + "\n";
        if (std::fwrite(line.data(), 1, line.size(), m_out) != line.size()) {
            return false;
        }
        m_writtenUpToUs = std::max(m_writtenUpToUs, p.wallUs);
        // Once the awaited state is written it can no longer move, so its wait is dropped.
        if (m_awaitingCause.contains(p.msg.HwHandle) &&
            m_awaitingCause[p.msg.HwHandle] == p.seq) {
            m_awaitingCause.erase(p.msg.HwHandle);
        }
        ++count;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count));
    m_written += count;
    return std::fflush(m_out) == 0 && !std::ferror(m_out);
}

} // namespace vorn
