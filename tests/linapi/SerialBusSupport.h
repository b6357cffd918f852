// The hardware config of one UART channel on a node program's port. The
// latency allowance is generous: on a loaded machine the node may answer late.
#pragma once

#include <string>

namespace vorn::test {

inline std::string serialDeviceConfig(const std::string& port) {
    return "[device]\ntype = 3\ndevice-number = 1\nname = UART\nbackend = serial\nport = " + port +
           "\nlatency-ms = 1000\n";
}

} // namespace vorn::test
