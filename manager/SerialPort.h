// A serial port in raw 8N1 mode at any bit rate, opened non-blocking and for
// this process only. The line discipline is asked to mark what the UART saw
// (PARMRK with INPCK): a break reads as 0xFF 0x00 0x00, a byte with a framing
// error as 0xFF 0x00 byte, a data byte 0xFF as 0xFF 0xFF. MarkedInput turns
// that back into symbols, so a break and a data byte 0x00 are told apart on
// any port whose driver reports breaks. A pseudo-terminal never reports one:
// there the break is the 0x00 byte, and the caller reads it by its context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn {

struct WireSymbol {
    enum class Kind : uint8_t { Byte, Break, Framing };
    Kind kind = Kind::Byte;
    uint8_t byte = 0;

    // The line was low for the whole character: a 0x00, a break, a 0x00 without stop bit.
    bool dominant() const { return kind == Kind::Break || byte == 0; }
    bool operator==(const WireSymbol&) const = default;
};

// Undoes the line discipline's marking, also across reads that split an escape.
class MarkedInput {
public:
    void feed(const uint8_t* data, size_t size, std::vector<WireSymbol>* symbols);
    void reset() { m_state = State::Plain; }

private:
    enum class State { Plain, Escape, Marked };
    State m_state = State::Plain;
};

// What a port's device is, for telling whether a path still leads to the
// same kind of device after a hang-up.
struct PortKind {
    bool pseudoTerminal = false;
    unsigned major = 0; // the driver's major number (ttyS, ttyUSB, ttyACM ...)

    bool sameKindAs(const PortKind& other) const {
        return pseudoTerminal == other.pseudoTerminal &&
               (pseudoTerminal || major == other.major);
    }
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The kind of character device behind path; false with *error set when it
    // is none.
    static bool kindOf(const std::string& path, PortKind* kind, std::string* error);
    // The process that has the terminal `device` as its controlling terminal
    // (a shell, a getty), 0 when none.
    static pid_t terminalOwner(dev_t device);
    // The output bit rate a terminal is set to (of either side of a
    // pseudo-terminal), 0 when it cannot be read.
    static uint32_t bitRateOf(int fd);

    // False with *error set when the port cannot be opened or configured
    // (missing, busy, no permission, not a terminal, another program's terminal).
    bool open(const std::string& path, uint32_t bitRate, std::string* error);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const PortKind& kind() const { return m_kind; }
    // False on a pseudo-terminal: its driver has no breaks to report.
    bool marksBreaks() const { return !m_kind.pseudoTerminal; }

    bool setBitRate(uint32_t bitRate);
    // Appends what was read; 0 when nothing waits, -1 when the port is gone,
    // else the number of raw bytes read.
    long read(std::vector<WireSymbol>* symbols);
    // False when the port is gone or did not take every byte.
    bool write(const uint8_t* data, size_t size);
    // True once everything written has left the UART (never blocks; a driver
    // that cannot tell the transmitter's state answers from its queue alone).
    bool outputDrained() const;
    // Drops whatever was received and not read yet.
    void discardInput();
    // True once a read or write found the port gone (hang-up, unplugged).
    bool lost() const { return m_lost; }

private:
    int m_fd = -1;
    bool m_lost = false;
    PortKind m_kind;
    MarkedInput m_input;
};

} // namespace vorn
