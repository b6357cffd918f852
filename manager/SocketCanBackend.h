// What the LIN drivers that Linux presents as CAN network interfaces share: a
// CAN_RAW socket bound to the interface that carries struct can_frame records
// both ways, the master's schedule paced by a timerfd, a request that waits for
// its answer (or the driver's report that none came), and the response table
// kept in the driver so a slave answers within the bus's time budget. How a
// frame, a header, an error and a table entry look on the socket is each
// driver's own: LinCanBackend (the LIN-on-CAN devices) and SllinBackend (the
// slLIN line discipline) say it.
#pragma once

#include "manager/FdWatchers.h"
#include "manager/WireBackend.h"

#include <linux/can.h>

#include <deque>
#include <string>
#include <vector>

namespace vorn {

class SocketCanBackend : public WireBackend {
public:
    // Beyond the frame's own time budget: what a driver and the scheduler may
    // add before an answer or the driver's report of none reaches us.
    static constexpr uint64_t kAnswerLatencyUs = 20'000;
    static constexpr size_t kMaxNotices = 32;
    static constexpr int kMaxRecordsPerWake = 256;

    ~SocketCanBackend() override;

    void initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) override;
    void reset() override;
    void setShorted(bool shorted, uint64_t nowUs) override;

    uint8_t kind() const override { return LinBackendSocketCan; }
    std::string port() const override { return m_name; }
    bool present() const override { return m_fd >= 0; }
    const std::vector<std::string>& notices() const override { return m_notices; }

protected:
    SocketCanBackend(int fd, std::string name, FdWatchers& watchers);
    // A CAN_RAW socket bound to the interface, non-blocking; -1 with *error set.
    static int openRawSocket(const std::string& interface, int* ifindex, std::string* error);
    // Watches the socket and creates the timer; call once the object is whole.
    bool watch(std::string* error);

    // ---- What each driver says ----
    // The record that puts frame on the bus: header and data, or the header
    // alone when frame.request.
    virtual can_frame encode(const BusFrame& frame) const = 0;
    // A record the driver reported.
    virtual void onRecord(const can_frame& record, uint64_t nowUs) = 0;
    // Hands the driver the response entry and checksum model of id. False when
    // the driver cannot take it now (its queue is full): tried again later.
    virtual bool pushModel(uint8_t id) = 0;
    // The channel's mode or bit rate was chosen by a client.
    virtual void applyMode(uint64_t nowUs) = 0;
    // False while the interface is being reconfigured: nothing is sent.
    virtual bool ready() const { return true; }

    // ---- Shared steps for the drivers ----
    bool sendRecord(const can_frame& record);
    // A data record from the bus: the answer to our request, our own frame
    // coming back, our response entry answering another master's header, or a
    // frame another node published.
    void onDataRecord(uint8_t id, const uint8_t* data, uint8_t length, uint64_t nowUs);
    // The driver reports that a frame failed. ownId: what the report names, or
    // -1 when it names none (the request we wait for is meant then).
    void onFailure(uint8_t error, int ownId, uint64_t nowUs);
    // Every ID goes to the driver again (after its table was lost or at start).
    void resyncModel();
    // Logged once by the owner; the same text twice is one notice.
    void notice(const std::string& text);
    void kick(uint64_t nowUs) override;

    int m_fd;
    std::string m_name;
    FdWatchers& m_watchers;
    bool m_expectDown = false; // our own restart of the interface: ENETDOWN is expected

private:
    void onReadable(uint32_t events);
    void onTimer();
    void flushModel(uint64_t nowUs);
    void finish(BusFrame frame, uint64_t nowUs);
    void armTimer(uint64_t nowUs);
    void lose();

    int m_timerFd = -1;
    bool m_awaiting = false; // a request of ours waits for its answer
    BusFrame m_request;
    uint64_t m_deadlineUs = 0;
    void expectEcho(const BusFrame& frame, uint64_t nowUs);
    // Frames we published that the driver may report back, with how long it may take.
    struct Echo {
        BusFrame frame;
        uint64_t untilUs;
    };
    std::deque<Echo> m_echoes;
    uint64_t m_unsynced = 0; // IDs whose entry the driver has not taken yet
    uint64_t m_retryUs = 0;
    std::vector<std::string> m_notices;
};

} // namespace vorn
