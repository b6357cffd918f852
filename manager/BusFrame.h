// One frame (or failed frame) on a LIN bus, as the manager moves it.
#pragma once

#include <cstdint>

namespace vorn {

struct BusFrame {
    uint8_t id = 0;     // 0..63
    uint8_t length = 0; // 0..8
    uint8_t data[8] = {};
    uint8_t sender = 0; // client handle whose data it carries; 0 = a node on the wire
    uint64_t endUs = 0; // when its last bit left the bus (manager clock)
    bool request = false; // header only: the data comes from a response entry
    uint8_t error = 0;    // LinBusErr...; 0 for a frame that went through
    uint64_t queuedUs = 0; // when a client wrote it (manager clock): it starts no earlier
};

struct ScheduleSlot {
    BusFrame frame; // frame.request for a header-only slot
    uint32_t delayMs = 0;
};

} // namespace vorn
