// The rtnetlink messages that read and set a CAN network interface's link
// settings (as `ip link set DEV type can ...` does): its control mode flags,
// its bit rate, up or down. Only the messages: sending them and waiting for
// the answers is the caller's, so no answer can hold up the manager's loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::cannetlink {

struct LinkFacts {
    bool up = false;
    bool isCan = false;          // IFLA_INFO_KIND "can"
    uint32_t ctrlFlags = 0;      // IFLA_CAN_CTRLMODE flags: the modes in force
    uint32_t ctrlSupported = 0;  // IFLA_CAN_CTRLMODE mask: the modes the driver can switch
    uint32_t bitRate = 0;        // IFLA_CAN_BITTIMING bitrate; 0 when not reported
    std::vector<uint32_t> bitRates; // IFLA_CAN_BITRATE_CONST: the only rates it takes
};

// One answer in a datagram from the kernel: a link's description, or the
// acknowledgement of a request (error 0) or its refusal (a positive errno).
struct Answer {
    uint32_t seq = 0;
    bool isLink = false;
    int error = 0;
    LinkFacts facts;
};

// RTM_GETLINK of one interface.
std::vector<uint8_t> getLinkRequest(int ifindex, uint32_t seq);
// RTM_NEWLINK that only takes the interface down or brings it up.
std::vector<uint8_t> setUpRequest(int ifindex, bool up, uint32_t seq);
// RTM_NEWLINK that sets control mode flags (those in ctrlMask to ctrlFlags)
// and, when bitRate is not 0, the bit rate, then brings the interface up. The
// CAN layer takes both only while the interface is down (EBUSY otherwise),
// so a setUpRequest(down) goes first.
std::vector<uint8_t> configureRequest(int ifindex, uint32_t ctrlMask, uint32_t ctrlFlags,
                                      uint32_t bitRate, uint32_t seq);

// The answers in one datagram; a malformed message ends the list (what came
// before it stays).
std::vector<Answer> parseAnswers(const uint8_t* data, size_t size);

} // namespace vorn::cannetlink
