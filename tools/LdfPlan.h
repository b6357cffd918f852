// What a description file asks of vorn-client: a schedule table as the slots a master runs,
// and the frames a node publishes as the response entries a slave answers with. Frames carry
// their signals' init values; node configuration commands become the master requests they
// stand for.
#pragma once

#include "ldf/LdfModel.h"
#include "tools/ScheduleFile.h"

#include <string>
#include <vector>

namespace vorn {

struct PlannedResponse {
    TLinMsg frame{};
    uint8_t checksumModel = LinChecksumEnhanced;
};

// The slots of table NAME. Slots that send nothing while no signal changes and no diagnostic
// request waits (sporadic frames, MasterReq) add their time to the slot before. False with
// *error set when the table is unknown or cannot run (too many slots, nothing to send).
bool scheduleFromTable(const ldf::Description& d, const std::string& name,
                       std::vector<PlannedSlot>* slots, std::string* error);

// The frames node NAME publishes, with their init values. False with *error set when the
// file has no such node or it publishes nothing.
bool responsesOfNode(const ldf::Description& d, const std::string& name,
                     std::vector<PlannedResponse>* responses, std::string* error);

// A frame's data as its signals' init values say.
TLinMsg initialFrame(const ldf::Description& d, const ldf::Frame& frame);

// Enhanced for LIN 2.x frames, classic when a node that publishes or receives the frame
// speaks LIN 1.x, and always for the diagnostic IDs.
uint8_t checksumModelOf(const ldf::Description& d, const ldf::Frame& frame);

// The protected ID: the 6-bit ID with its two parity bits.
uint8_t protectedId(uint8_t id);

} // namespace vorn
