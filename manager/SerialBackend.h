// A LIN channel on a UART adapter: a serial port wired to a LIN transceiver,
// which echoes every byte the host sends. The host does the protocol: break,
// sync, protected ID, data and checksum as master; as slave it answers
// headers from the response table. Everything runs from the manager's event
// loop: the port's descriptor and a timerfd for slot times and deadlines,
// never a sleep. Echoes and answers get the LIN budget plus a latency allowance
// (USB-serial adapters deliver bytes in batches).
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

private:
    enum class Phase {
        Idle,      // nothing on the bus that concerns us; a break starts a foreign header
        WakeUp,    // our wake-up byte is on its way
        Break,     // our break is on its way (at half the bit rate)
        Echo,      // our bytes are on their way; each must come back as sent
        Response,  // a header is out; collecting the answer
        Sync,      // a foreign break came; the sync byte must follow
        Pid,       // the foreign header's protected ID must follow
    };

    SerialBackend(std::string path, uint64_t latencyUs, FdWatchers& watchers);
    uint16_t lineRate() const { return m_bitRate ? m_bitRate : 19200; }
    void onReadable(uint32_t events);
    void onTimer();
    void onByte(uint8_t byte, uint64_t nowUs);
    void onForeignByte(uint8_t byte, uint64_t nowUs);
    void onEchoByte(uint8_t byte, uint64_t nowUs);
    void onHeaderSeen(uint8_t pid, uint64_t nowUs);
    void onDeadline(uint64_t nowUs);
    void kick(uint64_t nowUs) override;
    void startFrame(const BusFrame& header, uint64_t nowUs);
    void sendRest(uint64_t nowUs);
    void sendBytes(const std::vector<uint8_t>& bytes, Phase next, uint64_t deadlineUs);
    void answerFromTable(const BusFrame& entry, uint64_t nowUs);
    void evaluateResponse(uint64_t nowUs);
    void finishFrame(uint64_t nowUs);
    void finishError(uint8_t error, uint64_t nowUs);
    void enterShorted(uint64_t nowUs);
    void backToIdle(uint64_t nowUs);
    bool wantsToSend() const;
    void armTimer(uint64_t nowUs);
    void lose(const char* why);

    std::string m_path;
    uint64_t m_latencyUs;
    FdWatchers& m_watchers;
    SerialPort m_port;
    int m_timerFd = -1;

    bool m_wakeUpSent = false;
    uint64_t m_nextProbeUs = 0;

    // The frame on the bus now.
    Phase m_phase = Phase::Idle;
    BusFrame m_frame;
    bool m_probe = false;           // a break and sync only, to see whether a short has gone
    std::vector<uint8_t> m_pending; // sent after the break's echo
    std::vector<uint8_t> m_echo;    // expected back
    size_t m_echoed = 0;
    bool m_awaitAnswer = false;     // after the echo: a node on the wire answers
    uint8_t m_expectLength = 0;     // 0: take what comes
    std::vector<uint8_t> m_answer;
    uint64_t m_deadlineUs = 0;
    uint64_t m_answerEndUs = 0;     // a complete-looking answer of unknown length ends here
    uint64_t m_zeroRunSinceUs = 0;  // dominant bytes only since then (0: none)
    bool m_dropRead = false;        // the rest of the bytes just read belong to a failed frame

};

} // namespace vorn
