// A LIN channel on an adapter whose Linux driver presents LIN as a CAN network
// interface: the CAN identifier holds the LIN ID, the data the frame's data, a
// remote-request frame is a header without data, and error frames report bus
// faults. The adapter does the bit timing; the manager paces the master's
// schedule with a timerfd and answers headers from the response table.
// Anything that carries struct can_frame records works: a CAN_RAW socket bound
// to the interface, or one end of a socketpair in tests.
#pragma once

#include "manager/FdWatchers.h"
#include "manager/WireBackend.h"

#include <memory>
#include <string>
#include <vector>

struct can_frame;

namespace vorn {

class SocketCanBackend : public WireBackend {
public:
    static constexpr uint64_t kAnswerLatencyUs = 20'000;

    // A CAN_RAW socket on the interface; null with *error set when there is
    // no such interface, it is down, or the machine has no AF_CAN.
    static std::unique_ptr<SocketCanBackend> open(const std::string& interface,
                                                  FdWatchers& watchers, std::string* error);
    // Takes over fd, a descriptor that reads and writes whole can_frame records.
    static std::unique_ptr<SocketCanBackend> adopt(int fd, const std::string& name,
                                                   FdWatchers& watchers, std::string* error);
    ~SocketCanBackend() override;

    void initialize(uint8_t mode, uint16_t bitRate, uint64_t nowUs) override;
    void reset() override;
    void setShorted(bool shorted, uint64_t nowUs) override;

    uint8_t kind() const override { return LinBackendSocketCan; }
    std::string port() const override { return m_name; }
    bool present() const override { return m_fd >= 0; }

private:
    SocketCanBackend(int fd, std::string name, FdWatchers& watchers);
    bool watch(std::string* error);
    void onReadable(uint32_t events);
    void onTimer();
    void onRecord(const can_frame& record, uint64_t nowUs);
    void onErrorRecord(const can_frame& record, uint64_t nowUs);
    void kick(uint64_t nowUs) override;
    bool sendRecord(const can_frame& record);
    void finish(BusFrame frame, uint64_t nowUs);
    void armTimer(uint64_t nowUs);
    void lose();

    int m_fd;
    std::string m_name;
    FdWatchers& m_watchers;
    int m_timerFd = -1;

    bool m_awaiting = false; // a request of ours waits for its answer
    BusFrame m_request;
    uint64_t m_deadlineUs = 0;
};

} // namespace vorn
