// What vorn-client sets up on each connected channel beyond initializing it: the receive
// filter, a schedule from a file or a description file's table, the response entries of a
// node, and the checksum model of every ID they use. Everything is read and checked before
// the first channel is touched, and the same plan can be applied again to a channel that came
// back (a reset, a replug).
#pragma once

#include "tools/ClientOptions.h"
#include "tools/ScheduleFile.h"

#include <map>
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

    bool hasSchedule() const { return !m_schedule.empty(); }
    const std::vector<PlannedSlot>& schedule() const { return m_schedule; }
    const std::vector<TLinMsg>& responses() const { return m_responses; }

    // For the description-file loader: what it found for the chosen table and node.
    void setSchedule(std::vector<PlannedSlot> slots) { m_schedule = std::move(slots); }
    void addResponse(const TLinMsg& response, uint8_t checksumModel);

private:
    std::optional<uint64_t> m_filterMask;
    std::vector<PlannedSlot> m_schedule;
    std::vector<TLinMsg> m_responses;
    std::map<uint8_t, uint8_t> m_checksumModels; // frame ID -> LinChecksum...
};

// Reads a whole file into *text; false with *error set when it cannot be read.
bool readWholeFile(const std::string& path, std::string* text, std::string* error);

} // namespace vorn
