// A LIN-on-CAN network device as lin.c, the broadcast manager's RX_LIN_SETUP
// and the CAN layer's rtnetlink handling answer (see manager/LinCanUapi.h for
// the revision): three socketpairs stand for the CAN_RAW socket, the CAN_BCM
// socket and the NETLINK_ROUTE socket.
#pragma once

#include "LinDriverDouble.h"

#include "manager/LinCanUapi.h"

namespace vorn::test {

class LinCanDriverDouble : public LinDriverDouble {
public:
    // privileged: whether the manager holds CAP_NET_ADMIN.
    LinCanDriverDouble(FdWatchers& loop, bool privileged);
    ~LinCanDriverDouble() override;

    std::string name() const override { return "lin-can"; }
    std::unique_ptr<ChannelBackend> backend(std::string* error) override;
    void headerFromBus(uint8_t id) override;
    void unplug() override;
    std::optional<Held> held(uint8_t id) const override;
    bool commander() const override { return m_commander; }
    uint32_t bitRate() const override { return m_bitRate; }

    int restarts = 0;         // times the interface went down and up
    int refusedRequests = 0;  // broadcast manager messages the kernel would refuse (EINVAL)

private:
    void onRaw();
    void onBcm();
    void onNetlink();
    void report(const can_frame& record);
    void answerHeader(uint8_t id, bool enhanced);
    std::vector<uint8_t> linkMessage(uint32_t seq) const;
    void ack(uint32_t seq, int error);
    int changeLink(const uint8_t* message, size_t size);

    FdWatchers& m_loop;
    bool m_privileged;
    int m_raw[2] = {-1, -1};
    int m_bcm[2] = {-1, -1};
    int m_netlink[2] = {-1, -1};
    bool m_up = true;
    bool m_commander = false; // register_lin starts a responder
    uint32_t m_bitRate = 9600; // LIN_DEFAULT_BAUDRATE
    std::array<lincan::lin_responder_answer, 64> m_table{};
};

} // namespace vorn::test
