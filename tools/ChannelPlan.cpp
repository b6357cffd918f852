/*
 * Builds, from the client's options, the setup applied to each connected channel. load reads the
 * schedule file and the description file into fields. apply later feeds those fields through the
 * LIN_ calls for a given client and hardware handle. Both the schedule and the responses fill the
 * checksum map, so load must finish before apply. apply only reads the plan, so it can run again
 * on every channel.
 */
#include "tools/ChannelPlan.h"

#include "ldf/LdfParser.h"
#include "tools/LdfPlan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vorn {

// Files on the command line are meant to be small text; a bigger one is a mistake (a log, a
// device) that should not be read into memory whole.
constexpr std::streamoff kMaxInputFileBytes = 64 * 1024 * 1024;

// The file is opened in binary so its bytes arrive unchanged. The size is measured by seeking to
// the end before anything is read, so an oversized file is refused without being loaded. The
// message gives the limit as kMaxInputFileBytes >> 20, which is 64 MiB.
bool readWholeFile(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size > kMaxInputFileBytes) {
        *error = path + ": larger than " + std::to_string(kMaxInputFileBytes >> 20) + " MiB";
        return false;
    }
    // The stream is rewound after measuring and copied whole through its buffer. Only a bad()
    // stream counts as a read failure.
    in.seekg(0);
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    *text = std::move(all).str();
    return true;
}

// The mask is stored even when a file later fails. The && chain reads the schedule file first and
// skips the description file when that fails. An empty path means the option was not given.
bool ChannelPlan::load(const ClientOptions& options, std::string* error) {
    m_filterMask = options.filterMask;
    return (options.scheduleFile.empty() || loadScheduleFile(options.scheduleFile, error)) &&
           (options.ldfFile.empty() || loadDescription(options, error));
}

bool ChannelPlan::loadScheduleFile(const std::string& path, std::string* error) {
    std::string text;
    if (!readWholeFile(path, &text, error)) {
        return false;
    }
    std::string why;
    auto slots = parseScheduleText(text, &why);
    if (!slots) {
        *error = path + ":" + why;
        return false;
    }
    useSchedule(std::move(*slots));
    return true;
}

bool ChannelPlan::loadDescription(const ClientOptions& options, std::string* error) {
    std::string text;
    if (!readWholeFile(options.ldfFile, &text, error)) {
        return false;
    }
    ldf::ParseError fault;
    auto description = ldf::parseDescription(text, &fault);
    if (!description) {
        *error = options.ldfFile + ":" + fault.text();
        return false;
    }
    // The decoder is built on *m_description, so the description is set first. Holding it behind
    // its own pointer keeps its address fixed while the plan owns it.
    m_description = std::make_unique<ldf::Description>(std::move(*description));
    m_decoder = std::make_unique<ldf::FrameDecoder>(*m_description);
    std::string why;
    if (!options.scheduleTable.empty()) {
        std::vector<PlannedSlot> slots;
        if (!scheduleFromTable(*m_description, options.scheduleTable, &slots, &why)) {
            *error = options.ldfFile + ": " + why;
            return false;
        }
        useSchedule(std::move(slots));
    }
    if (!options.ldfNode.empty()) {
        std::vector<PlannedResponse> responses;
        if (!responsesOfNode(*m_description, options.ldfNode, &responses, &why)) {
            *error = options.ldfFile + ": " + why;
            return false;
        }
        // Each response also records its checksum model. This runs after the table's schedule, so
        // a frame ID in both ends up with the response's model.
        for (const PlannedResponse& r : responses) {
            addResponse(r.frame, r.checksumModel);
        }
    }
    return true;
}

// A later slot with the same frame ID overwrites an earlier one in the checksum map. The slots
// replace any schedule already held.
void ChannelPlan::useSchedule(std::vector<PlannedSlot> slots) {
    for (const PlannedSlot& slot : slots) {
        m_checksumModels[slot.entry.Frame.FrameId] = slot.checksumModel;
    }
    m_schedule = std::move(slots);
}

std::string ChannelPlan::describe(const TLinRcvMsg& msg) const {
    if (!m_decoder || msg.Type != LinMsgStandard) {
        return {};
    }
    // The byte count is capped at 8, so the decoder never sees more than a LIN frame's data, even
    // when Length says more.
    return m_decoder->describe(msg.FrameId, msg.Data, std::min<uint8_t>(msg.Length, 8));
}

void ChannelPlan::addResponse(const TLinMsg& response, uint8_t checksumModel) {
    m_responses.push_back(response);
    m_checksumModels[response.FrameId] = checksumModel;
}

TLinError ChannelPlan::apply(TClientHandle client, THwHandle hw) const {
    TLinError result = LinErrOk;
    if (m_filterMask) {
        result = LIN_SetClientFilter(client, hw, *m_filterMask);
    }
    // The map is ordered, so the models are set in ascending frame ID. The loop condition ends
    // everything at the first error. The check below skips every ID of 60 and above.
    for (auto it = m_checksumModels.begin(); result == LinErrOk && it != m_checksumModels.end();
         ++it) {
        // IDs 60 and 61 always use the classic checksum; the channel does not ask.
        if (it->first < 60) {
            result = LIN_SetChecksumModel(client, hw, it->first, it->second);
        }
    }
    for (size_t i = 0; result == LinErrOk && i < m_responses.size(); ++i) {
        result = LIN_SetResponse(client, hw, &m_responses[i]);
    }
    if (result == LinErrOk && !m_schedule.empty()) {
        // The schedule is passed as one contiguous array of entries, copied out of the slots that
        // also carry the checksum models.
        std::vector<TLinScheduleEntry> entries;
        for (const PlannedSlot& slot : m_schedule) {
            entries.push_back(slot.entry);
        }
        result = LIN_SetScheduleEx(client, hw, entries.data(), uint16_t(entries.size()));
    }
    return result;
}

} // namespace vorn
