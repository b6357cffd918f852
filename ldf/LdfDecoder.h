// Turns received frames into the signals a description file gives them: values with their
// unit or logical name, and the diagnostic frames as NAD, PCI, SID and data. The layout of
// every ID is worked out once, so decoding a frame is a few shifts per signal.
#pragma once

#include "ldf/LdfModel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::ldf {

struct SignalValue {
    const Signal* signal = nullptr;
    const Encoding* encoding = nullptr; // null when the file gives the signal none
    uint64_t raw = 0;
    bool present = false; // false when the frame was too short to carry it
};

class FrameDecoder {
public:
    // Keeps pointers into the description, which must outlive the decoder.
    explicit FrameDecoder(const Description& description);

    // The frame the file defines for an ID (an event-triggered frame's data names the frame
    // that answered in its first byte); null for an ID the file does not know.
    const Frame* frameFor(uint8_t id, const uint8_t* data, uint8_t length) const;

    // The raw values of the signals of the frame with that ID; returns how many were written
    // to out (at most out.size()).
    size_t decode(uint8_t id, const uint8_t* data, uint8_t length,
                  std::vector<SignalValue>* out) const;

    // "Frame: Signal = value unit, Other = name" or "MasterReq: NAD 0x20, PCI 0x06, SID 0xB0,
    // data 01 02"; empty for an ID the file does not know.
    std::string describe(uint8_t id, const uint8_t* data, uint8_t length) const;

    // One value as text: its logical name, the physical value with its unit, BCD or ASCII
    // digits, a byte array in hexadecimal, else the raw number.
    static std::string formatValue(const SignalValue& value, const uint8_t* data, unsigned offset);

private:
    struct Placement {
        const Signal* signal;
        const Encoding* encoding;
        unsigned offset;
        uint64_t mask;
    };
    struct Layout {
        const Frame* frame = nullptr;
        const EventTriggeredFrame* eventTriggered = nullptr;
        std::vector<Placement> placements;
    };
    const Layout* layoutFor(uint8_t id, const uint8_t* data, uint8_t length) const;

    std::array<Layout, 64> m_layouts{};
};

} // namespace vorn::ldf
