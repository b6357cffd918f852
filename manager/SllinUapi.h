// The interface of slLIN network devices (the N_SLLIN line discipline on a
// UART), copied from lin-bus/linux-lin, sllin/linux/lin_bus.h as of its
// master branch (the LIN_ names; the 2011 revision 45db188 called them
// SLLIN_ with other bit positions), and the frame conventions of
// sllin/sllin.c and sllin/README.txt in the same tree.
//
// CAN frames written to the interface:
//   SFF RTR            the master sends the header of the ID; the response
//                      comes from the frame cache or a node on the bus
//   SFF data           header and this response
//   EFF (LIN_CTRL_FRAME) data
//                      configures the ID's frame cache entry: its checksum
//                      model and, with LIN_CACHE_RESPONSE, the answer
// CAN frames read from it:
//   SFF RTR            a header seen on the bus (slave mode)
//   SFF data           a response seen on the bus
//   EFF, LIN_ERR_* set the frame of the ID failed
#pragma once

#include <cstdint>
#include <linux/can.h>

namespace vorn::sllin {

constexpr uint32_t N_SLLIN = 25; // the line discipline's number (ldattach 25)
constexpr uint32_t LIN_ID_MASK = 0x3F;
constexpr uint32_t LIN_CTRL_FRAME = CAN_EFF_FLAG;
constexpr uint32_t LIN_DEFAULT_BAUDRATE = 19200;
constexpr uint32_t LIN_CANFR_FLAGS_OFFS = 6;
constexpr uint32_t LIN_CACHE_RESPONSE = 1U << LIN_CANFR_FLAGS_OFFS;
constexpr uint32_t LIN_CHECKSUM_EXTENDED = 1U << (LIN_CANFR_FLAGS_OFFS + 1);
constexpr uint32_t LIN_ERR_RX_TIMEOUT = 1U << (LIN_CANFR_FLAGS_OFFS + 8);
constexpr uint32_t LIN_ERR_CHECKSUM = 1U << (LIN_CANFR_FLAGS_OFFS + 9);
constexpr uint32_t LIN_ERR_FRAMING = 1U << (LIN_CANFR_FLAGS_OFFS + 10);

} // namespace vorn::sllin
