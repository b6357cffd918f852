// A LIN channel on a UART adapter: a serial port wired to a LIN transceiver,
// which echoes every byte the host sends. The host does the protocol: break,
// sync, protected ID, data and checksum as master; as slave it answers
// headers from the response table. Everything runs from the manager's event
// loop: the port's descriptor and a timerfd for slot times and deadlines,
// never a sleep. Echoes and answers get the LIN budget plus a latency allowance
// (USB-serial adapters deliver bytes in batches).
//
// Receiving is a state machine that a break always resets: whatever frame was
// open ends there (an error if it was incomplete) and a new header begins. A
// frame reports at most one error; after it, bytes are ignored until the next
// break, and a master whose own frame failed lets the rest of it (a late echo)
// pass before it sends again. A short is a dominant line longer than the
// longest frame: only dominant characters that follow each other count.
#pragma once

#include "manager/FdWatchers.h"
#include "manager/WireBackend.h"
#include "manager/SerialPort.h"

#include <memory>
#include <string>
#include <vector>

namespace vorn {

class SerialBackend : public WireBackend {
public:
    static constexpr uint64_t kDefaultLatencyUs = 20'000;
    // What a LIN master waits after a wake-up before the next header.
    static constexpr uint64_t kWakeUpDelayUs = 100'000;

    // Null with *error set when the port cannot be opened.
    static std::unique_ptr<SerialBackend> open(const std::string& path, uint64_t latencyUs,
                                               FdWatchers& watchers, std::string* error);
    ~SerialBackend() override;

    void initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) override;
    void reset() override;
    void setShorted(bool shorted, uint64_t nowUs) override;

    uint8_t kind() const override { return LinBackendSerial; }
    std::string port() const override { return m_path; }
    bool present() const override { return m_port.isOpen() && !m_port.lost(); }
    const PortKind& portKind() const { return m_port.kind(); }

    // The byte whose start bit and low zero bits hold the line dominant for about
    // 1 ms at bitRate: a wake-up pulse (250 us to 5 ms) at every LIN bit rate.
    static uint8_t wakeUpByte(uint16_t bitRate);
    // The rate at which a 0x00 holds the line dominant for 13.5 bit times of
    // bitRate, with a stop bit of 1.5 as the break delimiter.
    static uint32_t breakRate(uint16_t bitRate) { return uint32_t(bitRate) * 2 / 3; }

private:
    enum class Phase {
        Idle,      // between frames; a break starts a header
        Settle,    // our frame failed: its rest passes until the line is quiet
        WakeUp,    // our wake-up byte is on its way
        BreakOut,  // our break is still leaving the UART; the rest follows once it has
        Echo,      // our bytes are on their way; each must come back as sent
        Dominant,  // an echo came back dominant: a bit error, or the start of a short
        Response,  // a header is out; collecting the answer
        Sync,      // a break came; the sync byte must follow
        Pid,       // the header's protected ID must follow
    };

    SerialBackend(std::string path, uint64_t latencyUs, FdWatchers& watchers);
    uint16_t lineRate() const { return m_bitRate ? m_bitRate : 19200; }
    void onReadable(uint32_t events);
    void readPort(uint32_t events, uint64_t nowUs);
    void onTimer();
    void onSymbol(WireSymbol symbol, uint64_t nowUs);
    bool trackDominant(WireSymbol symbol, uint64_t nowUs);
    bool echoMatches(WireSymbol symbol) const;
    void onEchoSymbol(WireSymbol symbol, uint64_t nowUs);
    void onEchoDone(uint64_t nowUs);
    void onAnswerSymbol(WireSymbol symbol, uint64_t nowUs);
    void takeAnswerByte(uint8_t byte, uint64_t nowUs);
    void onHeaderSymbol(WireSymbol symbol, uint64_t nowUs);
    void onHeaderSeen(uint8_t pid, uint64_t nowUs);
    void beginHeader(Phase phase, uint64_t nowUs);
    void onDeadline(uint64_t nowUs);
    void kick(uint64_t nowUs) override;
    void startFrame(const BusFrame& header, uint64_t nowUs);
    void sendAfterBreak(uint64_t nowUs);
    void answerFromTable(const BusFrame& entry, uint64_t nowUs);
    bool answerLooksComplete() const;
    void evaluateResponse(uint64_t nowUs);
    void finishFrame(uint64_t nowUs);
    void finishError(uint8_t error, uint64_t nowUs);
    void enterShorted(uint64_t nowUs);
    void backToIdle(uint64_t nowUs);
    bool wantsToSend() const;
    void armTimer(uint64_t nowUs);
    void write(const std::vector<uint8_t>& bytes);
    void lose(const char* why);

    std::string m_path;
    uint64_t m_latencyUs;
    FdWatchers& m_watchers;
    SerialPort m_port;
    int m_timerFd = -1;
    std::vector<WireSymbol> m_symbols; // read and not handled yet

    bool m_wakeUpSent = false;
    uint64_t m_nextProbeUs = 0;

    // The frame on the bus now.
    Phase m_phase = Phase::Idle;
    BusFrame m_frame;
    bool m_ownHeader = false;       // we sent its header (a master's frame)
    bool m_probe = false;           // a break and sync only, to see whether a short has gone
    uint64_t m_frameStartUs = 0;
    std::vector<uint8_t> m_afterBreak; // written once the break has left
    std::vector<uint8_t> m_echo;    // expected back; [0] is the break for a header
    bool m_echoBreak = false;
    size_t m_echoed = 0;
    bool m_awaitAnswer = false;     // after the echo: a node on the wire answers
    uint8_t m_expectLength = 0;     // 0: take what comes
    std::vector<uint8_t> m_answer;
    bool m_heldZero = false;        // a 0x00 that is a break if 0x55 follows (no marked breaks)
    bool m_hunting = false;         // after an error: nothing is reported before the next break
    uint64_t m_deadlineUs = 0;
    uint64_t m_answerEndUs = 0;     // a complete-looking answer of unknown length ends here
    uint64_t m_settleEndUs = 0;     // Settle ends here unless more of the late echo comes
    uint64_t m_settleCapUs = 0;     // and here at the latest
    uint64_t m_lastSymbolUs = 0;
    WireSymbol m_lastSymbol;

    // Dominant characters that followed each other, and when the last one came.
    uint32_t m_dominantRun = 0;
    uint64_t m_lastDominantUs = 0;
};

} // namespace vorn
