// A LIN channel on a LIN-on-CAN network device (lin.c with a UART transceiver
// or a USB adapter below it). Frames go through a CAN_RAW socket: the LIN ID in
// can_id with LIN_ENHANCED_CKSUM_FLAG for the enhanced checksum, a header alone
// as a frame of length 0; the driver answers with the response, a frame of
// length 0 when none came, and a CAN_ERR_PROT error frame for a bad checksum or
// an impossible frame. The response table lives in the driver (BCM
// RX_LIN_SETUP/RX_LIN_DELETE), so a slave answers within the bus's time budget.
// Commander or responder and the bit rate are link settings (rtnetlink); they
// change only while the interface is down, and only with CAP_NET_ADMIN: without
// it the interface keeps what it has and the backend says so once.
#pragma once

#include "manager/CanNetlink.h"
#include "manager/SocketCanBackend.h"

#include <array>
#include <memory>
#include <optional>

namespace vorn {

class LinCanBackend : public SocketCanBackend {
public:
    // A CAN_RAW and a CAN_BCM socket on the interface and a NETLINK_ROUTE
    // socket; null with *error set when there is no such interface, it is down,
    // or the machine has no AF_CAN.
    static std::unique_ptr<LinCanBackend> open(const std::string& interface, FdWatchers& watchers,
                                               std::string* error);
    // Takes over three descriptors: rawFd reads and writes whole can_frame
    // records, bcmFd takes broadcast manager messages, netlinkFd carries
    // rtnetlink requests and their answers (-1: none; the link settings stay).
    static std::unique_ptr<LinCanBackend> adopt(int rawFd, int bcmFd, int netlinkFd, int ifindex,
                                                const std::string& name, FdWatchers& watchers,
                                                std::string* error);
    ~LinCanBackend() override;

protected:
    can_frame encode(const BusFrame& frame) const override;
    void onRecord(const can_frame& record, uint64_t nowUs) override;
    bool pushModel(uint8_t id) override;
    void applyMode(uint64_t nowUs) override;
    bool ready() const override { return m_link != Link::Restarting; }

private:
    enum class Link { Idle, Querying, Restarting };
    // What the driver holds for one ID, as we told it.
    struct Held {
        bool enhanced = false;
        uint8_t length = 0;
        uint8_t data[8] = {};
        bool operator==(const Held&) const = default;
    };

    LinCanBackend(int rawFd, int bcmFd, int netlinkFd, int ifindex, std::string name,
                  FdWatchers& watchers);
    bool watchNetlink(std::string* error);
    void onNetlink();
    void onLinkFacts(const cannetlink::LinkFacts& facts);
    // step 0: the interface went down (or not); 1: the new settings and up.
    void onRestartAnswer(uint32_t step, int error);
    bool sendNetlink(const std::vector<uint8_t>& message);
    std::string wantedText() const;

    int m_bcmFd;
    int m_netlinkFd;
    int m_ifindex;
    uint32_t m_seq = 0;
    Link m_link = Link::Idle;
    uint32_t m_querySeq = 0;
    uint32_t m_restartFirstSeq = 0;
    int m_restartAnswers = 0;
    int m_restartError = 0;
    bool m_wentDown = false;
    bool m_wantCommander = false;
    uint32_t m_wantBitRate = 0;
    std::array<std::optional<Held>, 64> m_held;
};

} // namespace vorn
