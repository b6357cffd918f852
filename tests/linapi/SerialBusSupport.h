// The hardware config of one UART channel on a node program's port. The
// latency allowance is generous: on a loaded machine the node may answer late.
#pragma once

#include "LinNodeProcess.h"
#include "linapi/VornApi.h"

#include <cstdint>
#include <string>

namespace vorn::test {

inline std::string serialDeviceConfig(const std::string& port) {
    return "[device]\ntype = 3\ndevice-number = 1\nname = UART\nbackend = serial\nport = " + port +
           "\nlatency-ms = 1000\n";
}

// The faults vorn-lin-node puts on the bus and the bus error each must give, in an order a
// test can run them one after another: the short comes last, as it stays until "fault none".
// What the master does to meet the fault: nothing (the node acts as a master itself), request
// the node's frame 0x21, or publish a frame.
struct NodeFault {
    enum class Master { Idle, Request, Publish };
    const char* command;
    Master master;
    uint16_t expected;
};
inline constexpr NodeFault kNodeFaults[] = {
    {"fault checksum", NodeFault::Master::Request, LinBusErrChecksum},
    {"fault silent", NodeFault::Master::Request, LinBusErrNoResponse},
    {"fault late", NodeFault::Master::Request, LinBusErrNoResponse},
    {"parity 0x22", NodeFault::Master::Idle, LinBusErrParity},
    {"garbage", NodeFault::Master::Idle, LinBusErrFraming},
    {"fault echo", NodeFault::Master::Publish, LinBusErrBit},
    {"fault short", NodeFault::Master::Publish, LinBusErrShorted},
};

// Puts `fault` on the bus: the node takes the command, then the master on `hw` does its
// part. False when the node did not answer or the master's call failed.
inline bool meetFault(LinNodeProcess& node, TClientHandle master, THwHandle hw,
                      const NodeFault& fault) {
    node.command(fault.command);
    if (!node.waitForOutput(fault.command[0] == 'f' ? fault.command : "")) {
        return false;
    }
    const TLinMsg published{0x10, 2, {}, {1, 2}};
    switch (fault.master) {
    case NodeFault::Master::Request:
        return LIN_RequestFrame(master, hw, 0x21, 2) == LinErrOk;
    case NodeFault::Master::Publish:
        return LIN_Write(master, hw, &published) == LinErrOk;
    case NodeFault::Master::Idle:
        break;
    }
    return true;
}

} // namespace vorn::test
