// The interface of the LIN-on-CAN network devices (a LIN bus presented as a CAN
// network device by drivers/net/can/lin.c and its device drivers), copied from
// the "LIN Bus support for Linux" patch series, revision v4 (linux-can list,
// 9 May 2024): include/net/lin.h and drivers/net/can/lin.c (patch 01/11),
// include/uapi/linux/can/bcm.h (patch 08/11), include/uapi/linux/can/netlink.h
// (patches 01/11 and 10/11). No released kernel's headers carry these names, so
// only what the backend and its test double use is copied here, value for value.
#pragma once

#include <cstdint>
#include <linux/can/bcm.h>

namespace vorn::lincan {

// include/net/lin.h: the LIN ID in the low bits of can_id, the checksum model
// of a frame to send (and of a responder answer) as a flag beside it.
constexpr uint32_t LIN_ID_MASK = 0x3F;
constexpr uint32_t LIN_ENHANCED_CKSUM_FLAG = 0x00000100U;
// Set by the broadcast manager on the frame it hands the driver for a
// responder answer; never on a frame from the bus.
constexpr uint32_t LIN_RXOFFLOAD_DATA_FLAG = 0x00000200U;

// lin.c: the only bit rates the driver accepts (can.bitrate_const).
constexpr uint32_t kBitRates[] = {1200, 2400, 4800, 9600, 19200};

// include/uapi/linux/can/netlink.h: the device is a LIN device (always set by
// the driver), and it is the commander rather than a responder. lin.c applies
// the mode when the interface is brought up.
constexpr uint32_t CAN_CTRLMODE_LIN = 0x800;
constexpr uint32_t CAN_CTRLMODE_LIN_COMMANDER = 0x1000;

// include/uapi/linux/can/bcm.h: the two opcodes after RX_CHANGED, and the
// flag of an event-triggered answer. The message is a bcm_msg_head with
// nframes = 1 and CAN_FD_FRAME set, then one struct canfd_frame whose can_id
// holds the LIN ID (and LIN_ENHANCED_CKSUM_FLAG), len and data the answer.
constexpr uint32_t RX_LIN_SETUP = RX_CHANGED + 1;
constexpr uint32_t RX_LIN_DELETE = RX_CHANGED + 2;
constexpr uint32_t LIN_EVENT_FRAME = 0x1000;
static_assert(RX_LIN_SETUP == 13 && RX_LIN_DELETE == 14);

// include/net/lin.h: what the driver keeps per LIN ID for its responder; the
// broadcast manager fills it from the RX_LIN_SETUP/RX_LIN_DELETE message
// (is_active: setup or delete; is_event_frame: LIN_EVENT_FRAME;
// event_associated_id: the head's can_id; checksum_mode: the flag above).
enum lin_checksum_mode { LINBUS_CLASSIC = 0, LINBUS_ENHANCED };
struct lin_frame {
    uint8_t lin_id;
    uint8_t len;
    uint8_t data[8];
    uint8_t checksum;
    lin_checksum_mode checksum_mode;
};
struct lin_responder_answer {
    bool is_active;
    bool is_event_frame;
    uint8_t event_associated_id;
    lin_frame lf;
};

} // namespace vorn::lincan
