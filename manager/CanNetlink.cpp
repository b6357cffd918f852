/*
 * Builds rtnetlink link requests as byte vectors and parses the kernel's answers into LinkFacts.
 * Request lays out the nlmsghdr, the ifinfomsg and then the attributes back to back. Nest lengths
 * are filled in when each nest closes, and finish writes the total length last, so it must come
 * after every attribute. Parsing keeps acknowledgements and link descriptions, descends only into
 * IFLA_LINKINFO, and reads IFLA_INFO_DATA only for the "can" kind.
 */
#include "manager/CanNetlink.h"

#include <cstring>
#include <linux/can/netlink.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

namespace vorn::cannetlink {
namespace {

// Builds one request: header, ifinfomsg, then attributes; nests close in order.
class Request {
public:
    Request(uint16_t type, uint16_t flags, uint32_t seq, int ifindex) {
        // resize zero-fills the buffer, so fields not set here, such as ifi_change and ifi_flags,
        // start at 0.
        m_bytes.resize(NLMSG_LENGTH(sizeof(ifinfomsg)));
        auto* header = reinterpret_cast<nlmsghdr*>(m_bytes.data());
        header->nlmsg_type = type;
        header->nlmsg_flags = uint16_t(NLM_F_REQUEST | flags);
        header->nlmsg_seq = seq;
        info()->ifi_family = AF_UNSPEC;
        info()->ifi_index = ifindex;
    }
    ifinfomsg* info() { return static_cast<ifinfomsg*>(NLMSG_DATA(m_bytes.data())); }
    void attribute(uint16_t type, const void* value, size_t size) {
        const size_t at = m_bytes.size();
        // RTA_SPACE pads to the 4-byte attribute alignment, while rta_len keeps the unpadded
        // length: a 3-byte value takes 8 bytes with rta_len 7.
        m_bytes.resize(at + RTA_SPACE(size));
        auto* rta = reinterpret_cast<rtattr*>(m_bytes.data() + at);
        rta->rta_type = type;
        rta->rta_len = uint16_t(RTA_LENGTH(size));
        // Nests pass a null value with size 0, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (size) {
            std::memcpy(RTA_DATA(rta), value, size);
        }
    }
    size_t openNest(uint16_t type) {
        // An offset is returned rather than a pointer, because later attributes resize m_bytes and
        // can move its storage.
        const size_t at = m_bytes.size();
        attribute(uint16_t(type | NLA_F_NESTED), nullptr, 0);
        return at;
    }
    void closeNest(size_t at) {
        // The nest length covers everything appended since openNest, so inner nests must close
        // before outer ones, as configureRequest does.
        reinterpret_cast<rtattr*>(m_bytes.data() + at)->rta_len = uint16_t(m_bytes.size() - at);
    }
    std::vector<uint8_t> finish() {
        reinterpret_cast<nlmsghdr*>(m_bytes.data())->nlmsg_len = uint32_t(m_bytes.size());
        return std::move(m_bytes);
    }

private:
    std::vector<uint8_t> m_bytes;
};

template <typename T>
bool read(const rtattr* rta, T* value) {
    // An attribute shorter than T is ignored and leaves the caller's field unchanged; for a longer
    // one, only its first sizeof(T) bytes are read.
    if (RTA_PAYLOAD(rta) < sizeof(T)) {
        return false;
    }
    std::memcpy(value, RTA_DATA(rta), sizeof(T));
    return true;
}

void parseCanData(const rtattr* nest, LinkFacts* facts) {
    int left = int(RTA_PAYLOAD(nest));
    for (auto* rta = static_cast<const rtattr*>(RTA_DATA(nest)); RTA_OK(rta, left);
         rta = RTA_NEXT(rta, left)) {
        switch (rta->rta_type & NLA_TYPE_MASK) {
        case IFLA_CAN_CTRLMODE: {
            can_ctrlmode mode{};
            if (read(rta, &mode)) {
                facts->ctrlSupported = mode.mask;
                facts->ctrlFlags = mode.flags;
            }
            break;
        }
        case IFLA_CAN_BITTIMING: {
            can_bittiming timing{};
            if (read(rta, &timing)) {
                facts->bitRate = timing.bitrate;
            }
            break;
        }
        case IFLA_CAN_BITRATE_CONST: {
            // The payload is an array of 32-bit rates, and any trailing partial element is
            // dropped: a 10-byte payload gives 2 rates.
            const size_t count = RTA_PAYLOAD(rta) / sizeof(uint32_t);
            facts->bitRates.resize(count);
            std::memcpy(facts->bitRates.data(), RTA_DATA(rta), count * sizeof(uint32_t));
            break;
        }
        default:
            break;
        }
    }
}

void parseLinkInfo(const rtattr* nest, LinkFacts* facts) {
    int left = int(RTA_PAYLOAD(nest));
    const rtattr* data = nullptr;
    for (auto* rta = static_cast<const rtattr*>(RTA_DATA(nest)); RTA_OK(rta, left);
         rta = RTA_NEXT(rta, left)) {
        const auto type = rta->rta_type & NLA_TYPE_MASK;
        if (type == IFLA_INFO_KIND) {
            const auto* kind = static_cast<const char*>(RTA_DATA(rta));
            // strncmp over the whole payload stops at the string's terminating zero, so only a
            // kind of exactly "can" matches, while "vcan" or "can2" do not. The length check
            // rejects shorter payloads.
            facts->isCan = RTA_PAYLOAD(rta) >= 3 && std::strncmp(kind, "can", RTA_PAYLOAD(rta)) == 0;
        } else if (type == IFLA_INFO_DATA) {
            data = rta;
        }
    }
    // The data attribute is remembered and parsed after the loop, so it is read only for a CAN
    // link, whichever order the two attributes come in.
    if (facts->isCan && data) {
        parseCanData(data, facts);
    }
}

LinkFacts parseLink(const nlmsghdr* header) {
    LinkFacts facts;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
    facts.up = info->ifi_flags & IFF_UP;
    int left = int(header->nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
    for (auto* rta = IFLA_RTA(info); RTA_OK(rta, left); rta = RTA_NEXT(rta, left)) {
        if ((rta->rta_type & NLA_TYPE_MASK) == IFLA_LINKINFO) {
            parseLinkInfo(rta, &facts);
        }
    }
    return facts;
}

} // namespace

std::vector<uint8_t> getLinkRequest(int ifindex, uint32_t seq) {
    return Request(RTM_GETLINK, 0, seq, ifindex).finish();
}

std::vector<uint8_t> setUpRequest(int ifindex, bool up, uint32_t seq) {
    Request request(RTM_NEWLINK, NLM_F_ACK, seq, ifindex);
    request.info()->ifi_change = IFF_UP;
    request.info()->ifi_flags = up ? IFF_UP : 0;
    return request.finish();
}

std::vector<uint8_t> configureRequest(int ifindex, uint32_t ctrlMask, uint32_t ctrlFlags,
                                      uint32_t bitRate, uint32_t seq) {
    Request request(RTM_NEWLINK, NLM_F_ACK, seq, ifindex);
    request.info()->ifi_change = IFF_UP;
    request.info()->ifi_flags = IFF_UP;
    const size_t linkInfo = request.openNest(IFLA_LINKINFO);
    request.attribute(IFLA_INFO_KIND, "can", 4);
    const size_t data = request.openNest(IFLA_INFO_DATA);
    if (ctrlMask) {
        // Only bits inside the mask are sent as flags: mask 0x3 with flags 0x5 sends flags 0x1.
        const can_ctrlmode mode{ctrlMask, ctrlFlags & ctrlMask};
        request.attribute(IFLA_CAN_CTRLMODE, &mode, sizeof mode);
    }
    if (bitRate) {
        can_bittiming timing{};
        timing.bitrate = bitRate;
        request.attribute(IFLA_CAN_BITTIMING, &timing, sizeof timing);
    }
    request.closeNest(data);
    request.closeNest(linkInfo);
    return request.finish();
}

std::vector<Answer> parseAnswers(const uint8_t* data, size_t size) {
    std::vector<Answer> answers;
    // The walk is capped at 1 MiB so the size fits in the int that NLMSG_OK and NLMSG_NEXT count
    // down.
    int left = int(std::min<size_t>(size, 1 << 20));
    for (auto* header = reinterpret_cast<const nlmsghdr*>(data); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
        Answer answer;
        answer.seq = header->nlmsg_seq;
        if (header->nlmsg_type == NLMSG_ERROR) {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
                break;
            }
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            // nlmsgerr carries a negative errno, or 0 for an acknowledgement; negating it gives
            // the positive errno that Answer holds.
            answer.error = -error->error;
        } else if (header->nlmsg_type == RTM_NEWLINK) {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
                break;
            }
            answer.isLink = true;
            answer.facts = parseLink(header);
        } else {
            continue; // NLMSG_DONE, notifications: nothing we asked for
        }
        answers.push_back(std::move(answer));
    }
    return answers;
}

} // namespace vorn::cannetlink
