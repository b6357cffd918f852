// vorn-lin-node: the far side of a LIN UART for tests and demos. It owns a
// pseudo-terminal pair and plays bus, transceiver and slave nodes at once:
// every byte the manager sends comes back as its echo, headers are checked
// (break, sync, parity) and answered from the node's response table, frames
// the manager publishes are checked against their checksum. Faults and
// frames of its own come as commands, one per line, on standard input; what
// it sees goes to standard output.
//
// The wire has time: each byte holds it for 10 bit times at the rate the port
// is set to, one after the other, and reaches the manager's side (its echo,
// or what the node sends) when it has passed, plus an optional adapter
// latency. A pseudo-terminal carries no breaks: a 0x00 where a header may
// begin is the break, and holds the wire for a nominal break and delimiter
// (14 bit times).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class LinNode {
public:
    struct Options {
        std::string link; // a symbolic link to the port the manager opens
        uint16_t bitRate = 19200;
        int lateMs = 3000;
        int latencyUs = 0;        // adapter latency on the way back to the manager
        bool timed = true;        // false: every byte comes back at once
        bool reportHeaderTimes = false;
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> responses;
        std::vector<uint8_t> classicIds;
    };
    enum class Fault { None, Checksum, Silent, Late, Echo, Short };

    explicit LinNode(Options options);
    ~LinNode();
    // Runs until "quit" or the end of standard input; the exit code.
    int run();

private:
    bool plug();
    void unplug();
    void command(const std::string& line);
    void onBytes(const uint8_t* data, size_t size);
    void onByte(uint8_t byte);
    void onHeader(uint8_t pid);
    void endFrame(const char* why);
    void send(const std::vector<uint8_t>& bytes, bool startsWithBreak = false);
    int64_t putOnWire(uint8_t byte, unsigned bits, int64_t notBeforeUs);
    void deliverDue(int64_t nowUs);
    int64_t nextEventUs(int64_t nowUs) const;
    bool isBreakNow(uint8_t byte) const;
    void checkWakeUp(uint8_t byte);
    uint32_t rate() const;
    void sendHeader(uint8_t pid);
    std::vector<uint8_t> frameBytes(uint8_t id, const std::vector<uint8_t>& data) const;
    uint8_t checksumOf(uint8_t id, const uint8_t* data, size_t length) const;
    void say(const std::string& line);
    int64_t nowMs() const;
    int64_t nowUs() const;

    enum class State { Idle, Break, Sync, Data };

    Options m_options;
    int m_master = -1;
    int m_slaveKeep = -1; // held open so the master side never reads a hang-up itself
    Fault m_fault = Fault::None;
    std::array<std::optional<std::vector<uint8_t>>, 64> m_responses;
    uint64_t m_classic = 0;
    State m_state = State::Idle;
    uint8_t m_pid = 0;
    std::vector<uint8_t> m_data;
    bool m_zeroAfterHeader = false;
    int64_t m_lastByteMs = 0;
    std::vector<uint8_t> m_late; // an answer held back by the "late" fault
    int64_t m_lateAtMs = 0;
    // The wire: when it is free, and what reaches the manager when.
    struct Delivery {
        int64_t atUs;
        uint8_t byte;
    };
    int64_t m_wireFreeUs = 0;
    std::deque<Delivery> m_toManager;
    int64_t m_holdUntilUs = 0;   // an adapter hiccup: nothing reaches the manager before
    int64_t m_headerStartUs = 0; // the wire time the manager's last break began
};

} // namespace vorn
