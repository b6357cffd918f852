// What vorn-client sets up on each connected channel beyond initializing it: the receive
// filter, a schedule from a file or a description file's table, the response entries of a
// node, and the checksum model of every ID they use. Everything is read and checked before
// the first channel is touched, and the same plan can be applied again to a channel that came
// back (a reset, a replug).
#pragma once

#include "ldf/LdfDecoder.h"
#include "tools/ClientOptions.h"
#include "tools/ScheduleFile.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class ChannelPlan {
public:
    // Reads the files the options name. False with *error set ("FILE:LINE:COLUMN: reason" for a
    // fault in a file) when something cannot be used.
    bool load(const ClientOptions& options, std::string* error);

    // Filter, checksum models, responses, then the schedule (so its first slot already goes out
    // with the right checksum). Stops at the first failing call and answers its result.
    TLinError apply(TClientHandle client, THwHandle hw) const;

    // A received frame as the description file's signals; empty without --ldf or for an ID
    // the file does not know.
    std::string describe(const TLinRcvMsg& msg) const;

private:
    bool loadScheduleFile(const std::string& path, std::string* error);
    bool loadDescription(const ClientOptions& options, std::string* error);
    void addResponse(const TLinMsg& response, uint8_t checksumModel);
    void useSchedule(std::vector<PlannedSlot> slots);

    std::unique_ptr<ldf::Description> m_description;
    std::unique_ptr<ldf::FrameDecoder> m_decoder;
    std::optional<uint64_t> m_filterMask;
    std::vector<PlannedSlot> m_schedule;
    std::vector<TLinMsg> m_responses;
    std::map<uint8_t, uint8_t> m_checksumModels; // frame ID -> LinChecksum...
};

// Reads a whole file into *text; false with *error set when it cannot be read.
bool readWholeFile(const std::string& path, std::string* text, std::string* error);

} // namespace vorn
