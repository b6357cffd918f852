/*
 * A test double for a LIN device that is driven over CAN. Three non-blocking SEQPACKET socketpairs
 * carry raw frames, broadcast-manager requests and rtnetlink messages. The near ends go to
 * LinCanBackend::adopt and the double watches the far ends on the event loop. The raw handler
 * records frames sent and, in commander mode, answers headers. The broadcast-manager handler turns
 * RX_LIN_SETUP and RX_LIN_DELETE into the responder table. The netlink handler reports the link
 * and applies mode, bit rate and up/down changes. These handlers share m_up, m_commander,
 * m_bitRate and m_table with held, commander and bitRate.
 */
#include "LinCanDriverDouble.h"

#include "manager/LinCanBackend.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/can/error.h>
#include <linux/can/netlink.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::test {
namespace {

using namespace lincan;

// The interface index written into link reports. Change requests that name any other index are
// refused with ENODEV.
constexpr int kIfindex = 7;

// rta_len counts header plus payload without padding, while the buffer grows by the padded
// RTA_SPACE. For example, "can" with its terminator is 4 bytes, giving length 8 and space 8, while
// 3 bytes would give length 7 and space 8. resize zero-fills the padding.
void appendAttribute(std::vector<uint8_t>& out, uint16_t type, const void* data, size_t size) {
    rtattr rta{};
    rta.rta_type = type;
    rta.rta_len = uint16_t(RTA_LENGTH(size));
    const size_t at = out.size();
    out.resize(at + RTA_SPACE(size));
    std::memcpy(out.data() + at, &rta, sizeof rta);
    if (size) {
        std::memcpy(out.data() + at + RTA_LENGTH(0), data, size);
    }
}

// Wraps the whole inner buffer as the payload of one attribute with NLA_F_NESTED set. Readers
// therefore mask with NLA_TYPE_MASK before comparing types.
std::vector<uint8_t> nested(uint16_t type, const std::vector<uint8_t>& inner) {
    std::vector<uint8_t> out;
    appendAttribute(out, uint16_t(type | NLA_F_NESTED), inner.data(), inner.size());
    return out;
}

} // namespace

LinCanDriverDouble::LinCanDriverDouble(FdWatchers& loop, bool privileged)
    : m_loop(loop), m_privileged(privileged) {
    // Index 0 of each pair is the near end handed to the backend, and index 1 stays with the
    // double.
    for (int* pair : {m_raw, m_bcm, m_netlink}) {
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair);
    }
    // Each handler drains every pending message, so a single readiness event handles any number of
    // writes.
    m_loop.watch(m_raw[1], EPOLLIN, [this](uint32_t) { onRaw(); });
    m_loop.watch(m_bcm[1], EPOLLIN, [this](uint32_t) { onBcm(); });
    m_loop.watch(m_netlink[1], EPOLLIN, [this](uint32_t) { onNetlink(); });
}

// Closes every end still open. Only far ends were watched, so only they are unwatched. Near ends
// given away by backend() and a raw end closed by unplug() are -1 and are skipped.
LinCanDriverDouble::~LinCanDriverDouble() {
    for (int* pair : {m_raw, m_bcm, m_netlink}) {
        for (int i = 0; i < 2; ++i) {
            if (pair[i] >= 0) {
                if (i == 1) {
                    m_loop.unwatch(pair[i]);
                }
                ::close(pair[i]);
            }
        }
    }
}

// The near ends are marked -1 whatever adopt returns, so the destructor never closes them.
std::unique_ptr<ChannelBackend> LinCanDriverDouble::backend(std::string* error) {
    auto backend = LinCanBackend::adopt(m_raw[0], m_bcm[0], m_netlink[0], kIfindex, "lin0",
                                        m_loop, error);
    m_raw[0] = m_bcm[0] = m_netlink[0] = -1; // the backend's now
    return backend;
}

// Frames reported while the link is down or after unplug are dropped.
void LinCanDriverDouble::report(const can_frame& record) {
    if (m_up && m_raw[1] >= 0) {
        ::write(m_raw[1], &record, sizeof record);
    }
}

// lin_tx_work_handler: the checksum model from the flag, the length from len
// (an RTR flag means nothing to it); a frame without data is a header.
void LinCanDriverDouble::onRaw() {
    // Only full can_frame reads are handled, and a short read or EAGAIN ends the loop. The length
    // is capped at 8 and a zero length marks a header, which the double answers only as commander.
    can_frame record{};
    while (::read(m_raw[1], &record, sizeof record) == ssize_t(sizeof record)) {
        Sent frame;
        frame.id = uint8_t(record.can_id & LIN_ID_MASK);
        frame.enhanced = record.can_id & LIN_ENHANCED_CKSUM_FLAG;
        const uint8_t length = std::min<uint8_t>(record.len, 8);
        frame.data.assign(record.data, record.data + length);
        frame.headerOnly = length == 0;
        sent.push_back(frame);
        if (frame.headerOnly && m_commander) {
            answerHeader(frame.id, frame.enhanced);
        }
    }
}

// Who answers a header: the device from its own responder table, else a node;
// lin_rx reports the frame, a checksum error frame, or a frame of length 0.
void LinCanDriverDouble::answerHeader(uint8_t id, bool) {
    // Checked in order: the double's own active table entry, then a node answer with a corrupt
    // checksum (form error in data[2]), then bad framing (DLC location in data[3]), then a plain
    // node answer. A corrupt checksum only counts when a node answers. With none of these, a
    // zero-length frame with the header's id is reported.
    can_frame answer{};
    answer.can_id = id;
    if (m_table[id].is_active) {
        answer.len = m_table[id].lf.len;
        std::copy(m_table[id].lf.data, m_table[id].lf.data + answer.len, answer.data);
    } else if (nodeAnswers[id] && corruptChecksum[id]) {
        answer.can_id = CAN_ERR_FLAG | CAN_ERR_PROT;
        answer.len = CAN_ERR_DLC;
        answer.data[2] = CAN_ERR_PROT_FORM;
    } else if (badFraming[id]) {
        // lin_bump_rx_err: more bytes than a LIN frame holds.
        answer.can_id = CAN_ERR_FLAG | CAN_ERR_PROT;
        answer.len = CAN_ERR_DLC;
        answer.data[3] = CAN_ERR_PROT_LOC_DLC;
    } else if (nodeAnswers[id]) {
        answer.len = uint8_t(nodeAnswers[id]->size());
        std::copy(nodeAnswers[id]->begin(), nodeAnswers[id]->end(), answer.data);
    }
    report(answer);
}

// Only a responder answers headers from another master. A commander sends its own headers, so
// these are ignored.
void LinCanDriverDouble::headerFromBus(uint8_t id) {
    if (!m_commander) {
        answerHeader(id, true);
    }
}

// Closing the far raw end lets the backend see its descriptor end. Setting -1 stops report from
// writing and the destructor from closing it twice.
void LinCanDriverDouble::unplug() {
    m_loop.unwatch(m_raw[1]);
    ::close(m_raw[1]);
    m_raw[1] = -1;
}

// bcm_sendmsg and bcm_lin_setup: exactly one CAN FD frame behind the head.
void LinCanDriverDouble::onBcm() {
    // A request is refused and counted unless it has a full head, opcode RX_LIN_SETUP or
    // RX_LIN_DELETE, one frame, the CAN_FD_FRAME flag, and a size of exactly the head plus
    // CANFD_MTU. Every accepted request, a delete included, overwrites the table entry and bumps
    // tableWrites.
    alignas(8) uint8_t message[512];
    ssize_t n = 0;
    while ((n = ::read(m_bcm[1], message, sizeof message)) > 0) {
        bcm_msg_head head{};
        if (size_t(n) < sizeof head) {
            ++refusedRequests;
            continue;
        }
        std::memcpy(&head, message, sizeof head);
        if ((head.opcode != RX_LIN_SETUP && head.opcode != RX_LIN_DELETE) || head.nframes != 1 ||
            !(head.flags & CAN_FD_FRAME) || size_t(n) != sizeof head + CANFD_MTU) {
            ++refusedRequests;
            continue;
        }
        canfd_frame frame{};
        std::memcpy(&frame, message + sizeof head, sizeof frame);
        lin_responder_answer answer{};
        answer.lf.lin_id = uint8_t(frame.can_id & LIN_ID_MASK);
        // A delete stores an inactive entry, which held() and answerHeader then treat as absent.
        answer.is_active = head.opcode == RX_LIN_SETUP;
        answer.is_event_frame = head.flags & LIN_EVENT_FRAME;
        answer.event_associated_id = uint8_t(head.can_id);
        answer.lf.len = std::min<uint8_t>(frame.len, 8);
        std::memcpy(answer.lf.data, frame.data, answer.lf.len);
        answer.lf.checksum_mode =
            (frame.can_id & LIN_ENHANCED_CKSUM_FLAG) ? LINBUS_ENHANCED : LINBUS_CLASSIC;
        m_table[answer.lf.lin_id] = answer;
        ++tableWrites;
    }
}

// Returns nothing for an inactive entry. Otherwise it returns the stored bytes, with enhanced
// taken from the checksum mode.
std::optional<LinDriverDouble::Held> LinCanDriverDouble::held(uint8_t id) const {
    const lin_responder_answer& answer = m_table[id];
    if (!answer.is_active) {
        return std::nullopt;
    }
    return Held{answer.lf.checksum_mode == LINBUS_ENHANCED,
                std::vector<uint8_t>(answer.lf.data, answer.lf.data + answer.lf.len)};
}

// The RTM_NEWLINK answer to RTM_GETLINK, as can_fill_info fills it.
std::vector<uint8_t> LinCanDriverDouble::linkMessage(uint32_t seq) const {
    // Only the commander bit is in the mask, while LIN is always among the flags. The whole reply
    // is an ifinfomsg followed by LINKINFO, which holds the kind "can" and DATA containing mode,
    // bit timing and the allowed bit rates.
    std::vector<uint8_t> data;
    const can_ctrlmode mode{CAN_CTRLMODE_LIN_COMMANDER,
                            CAN_CTRLMODE_LIN | (m_commander ? CAN_CTRLMODE_LIN_COMMANDER : 0)};
    appendAttribute(data, IFLA_CAN_CTRLMODE, &mode, sizeof mode);
    can_bittiming timing{};
    timing.bitrate = m_bitRate;
    appendAttribute(data, IFLA_CAN_BITTIMING, &timing, sizeof timing);
    appendAttribute(data, IFLA_CAN_BITRATE_CONST, kBitRates, sizeof kBitRates);
    std::vector<uint8_t> info;
    appendAttribute(info, IFLA_INFO_KIND, "can", 4);
    const auto dataNest = nested(IFLA_INFO_DATA, data);
    info.insert(info.end(), dataNest.begin(), dataNest.end());
    const auto linkInfo = nested(IFLA_LINKINFO, info);

    std::vector<uint8_t> out(NLMSG_LENGTH(sizeof(ifinfomsg)));
    auto* header = reinterpret_cast<nlmsghdr*>(out.data());
    header->nlmsg_type = RTM_NEWLINK;
    header->nlmsg_seq = seq;
    auto* ifi = static_cast<ifinfomsg*>(NLMSG_DATA(header));
    ifi->ifi_index = kIfindex;
    ifi->ifi_flags = m_up ? IFF_UP : 0;
    out.insert(out.end(), linkInfo.begin(), linkInfo.end());
    // The header is cast again after insert, because insert may reallocate and leave the earlier
    // pointer dangling.
    reinterpret_cast<nlmsghdr*>(out.data())->nlmsg_len = uint32_t(out.size());
    return out;
}

// The error is sent negated as netlink expects, and zero is a plain acknowledgement.
void LinCanDriverDouble::ack(uint32_t seq, int error) {
    std::vector<uint8_t> out(NLMSG_LENGTH(sizeof(nlmsgerr)));
    auto* header = reinterpret_cast<nlmsghdr*>(out.data());
    header->nlmsg_len = uint32_t(out.size());
    header->nlmsg_type = NLMSG_ERROR;
    header->nlmsg_seq = seq;
    static_cast<nlmsgerr*>(NLMSG_DATA(header))->error = -error;
    ::write(m_netlink[1], out.data(), out.size());
}

// rtnl_newlink on a CAN device: CAP_NET_ADMIN first; changelink (mode, bit
// timing) before the flags, refused with EBUSY while the interface is up; a
// bit rate outside bitrate_const is EINVAL; lin_open applies the mode.
int LinCanDriverDouble::changeLink(const uint8_t* message, size_t size) {
    // Checked in order: EPERM, then ENODEV, then a kind other than "can", then EBUSY when data
    // arrives while up. Attributes already read stay applied, so a commander change survives a
    // later EINVAL for the bit rate.
    if (!m_privileged) {
        return EPERM;
    }
    const auto* header = reinterpret_cast<const nlmsghdr*>(message);
    const auto* ifi = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
    if (ifi->ifi_index != kIfindex) {
        return ENODEV;
    }
    // The attributes are bounded by both the bytes read and nlmsg_len, less the fixed header and
    // ifinfomsg.
    int left = int(std::min<size_t>(size, header->nlmsg_len) - NLMSG_LENGTH(sizeof(ifinfomsg)));
    for (auto* rta = IFLA_RTA(ifi); RTA_OK(rta, left); rta = RTA_NEXT(rta, left)) {
        if ((rta->rta_type & NLA_TYPE_MASK) != IFLA_LINKINFO) {
            continue;
        }
        int infoLeft = int(RTA_PAYLOAD(rta));
        for (auto* info = static_cast<const rtattr*>(RTA_DATA(rta)); RTA_OK(info, infoLeft);
             info = RTA_NEXT(info, infoLeft)) {
            if ((info->rta_type & NLA_TYPE_MASK) == IFLA_INFO_KIND &&
                std::strcmp(static_cast<const char*>(RTA_DATA(info)), "can") != 0) {
                return EOPNOTSUPP;
            }
            if ((info->rta_type & NLA_TYPE_MASK) != IFLA_INFO_DATA) {
                continue;
            }
            if (m_up) {
                return EBUSY;
            }
            int dataLeft = int(RTA_PAYLOAD(info));
            for (auto* item = static_cast<const rtattr*>(RTA_DATA(info)); RTA_OK(item, dataLeft);
                 item = RTA_NEXT(item, dataLeft)) {
                if (item->rta_type == IFLA_CAN_CTRLMODE) {
                    can_ctrlmode mode{};
                    std::memcpy(&mode, RTA_DATA(item), sizeof mode);
                    // Setting any mode bit other than commander is refused. For example, flags LIN
                    // with mask LIN gives EOPNOTSUPP, while mask LIN with flags 0 is accepted and
                    // does nothing.
                    if ((mode.flags & mode.mask) & ~CAN_CTRLMODE_LIN_COMMANDER) {
                        return EOPNOTSUPP;
                    }
                    if (mode.mask & CAN_CTRLMODE_LIN_COMMANDER) {
                        m_commander = mode.flags & CAN_CTRLMODE_LIN_COMMANDER;
                    }
                } else if (item->rta_type == IFLA_CAN_BITTIMING) {
                    can_bittiming timing{};
                    std::memcpy(&timing, RTA_DATA(item), sizeof timing);
                    if (std::find(std::begin(kBitRates), std::end(kBitRates), timing.bitrate) ==
                        std::end(kBitRates)) {
                        return EINVAL;
                    }
                    m_bitRate = timing.bitrate;
                }
            }
        }
    }
    // Up/down applies only when IFF_UP is in ifi_change. A change from up to down counts as a
    // restart.
    if (ifi->ifi_change & IFF_UP) {
        const bool up = ifi->ifi_flags & IFF_UP;
        if (m_up && !up) {
            ++restarts;
        }
        m_up = up;
    }
    return 0;
}

void LinCanDriverDouble::onNetlink() {
    alignas(nlmsghdr) uint8_t message[4096];
    ssize_t n = 0;
    while ((n = ::read(m_netlink[1], message, sizeof message)) > 0) {
        const auto* header = reinterpret_cast<const nlmsghdr*>(message);
        // Anything too short to hold an ifinfomsg is dropped without a reply.
        if (size_t(n) < NLMSG_LENGTH(sizeof(ifinfomsg))) {
            continue;
        }
        if (header->nlmsg_type == RTM_GETLINK) {
            const auto link = linkMessage(header->nlmsg_seq);
            ::write(m_netlink[1], link.data(), link.size());
        } else if (header->nlmsg_type == RTM_NEWLINK) {
            const int error = changeLink(message, size_t(n));
            // Errors are always acknowledged, but a success only when NLM_F_ACK asked for it.
            // Other message types get no answer.
            if (error || (header->nlmsg_flags & NLM_F_ACK)) {
                ack(header->nlmsg_seq, error);
            }
        }
    }
}

} // namespace vorn::test
