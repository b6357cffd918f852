/*
 * Turns a parsed description into the plan a channel runs. scheduleFromTable walks a table's
 * commands through slotOf, which builds each slot from a frame's initial data (initialFrame) and
 * checksum model (checksumModelOf), or, for node configuration commands, from the master request
 * configurationRequest encodes. Commands that send nothing give their delay to a neighbouring
 * slot. responsesOfNode collects the non-diagnostic frames a node publishes in the same form, and
 * protectedId adds the two LIN parity bits to an identifier.
 */
#include "tools/LdfPlan.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vorn {
namespace {

using ldf::ScheduleCommand;
using K = ScheduleCommand::Kind;

// The diagnostic frame IDs: master request and slave response.
constexpr uint8_t kMasterRequestId = 0x3C;
constexpr uint8_t kSlaveResponseId = 0x3D;

// "a, b, c" for error messages; an empty list gives an empty string.
std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) {
        text += (text.empty() ? "" : ", ") + n;
    }
    return text;
}

// The configured NAD, else the initial one, else 0x7F.
uint8_t nadOf(const ldf::NodeAttributes& a) {
    return a.configuredNad.value_or(a.initialNad.value_or(0x7F));
}

// The master request a node configuration command stands for (NAD, PCI, SID, data).
bool configurationRequest(const ldf::Description& d, const ScheduleCommand& c, TLinMsg* msg,
                          std::string* error) {
    msg->FrameId = kMasterRequestId;
    msg->Length = 8;
    // Each request is 8 bytes long, and the bytes a command leaves unset are sent as 0xFF.
    std::fill(std::begin(msg->Data), std::end(msg->Data), 0xFF);
    // Free format copies the bytes as given from byte 0; conditional change NAD puts its NAD first
    // and its other arguments after PCI 0x06 and SID 0xB3, so bytes {nad, a, b, c, d} give nad 06
    // B3 a b c d FF.
    if (c.kind == K::FreeFormat || c.kind == K::ConditionalChangeNad) {
        const size_t at = c.kind == K::FreeFormat ? 0 : 3;
        if (c.kind == K::ConditionalChangeNad) {
            msg->Data[0] = uint8_t(c.bytes[0]);
            msg->Data[1] = 0x06;
            msg->Data[2] = 0xB3;
        }
        for (size_t i = c.kind == K::FreeFormat ? 0 : 1; i < c.bytes.size(); ++i) {
            msg->Data[at + i - (c.kind == K::FreeFormat ? 0 : 1)] = uint8_t(c.bytes[i]);
        }
        return true;
    }
    const ldf::NodeAttributes* a = d.findNodeAttributes(c.name);
    if (!a) {
        *error = "node " + c.name + " has no Node_attributes";
        return false;
    }
    uint8_t* p = msg->Data;
    p[0] = nadOf(*a);
    // When the node's attributes lack them, supplier 0x7FFF and function 0xFFFF are sent.
    const uint16_t supplier = a->supplierId.value_or(0x7FFF);
    const uint16_t function = a->functionId.value_or(0xFFFF);
    switch (c.kind) {
    case K::AssignNad:
        // Addressed by the NAD the node starts with, it takes the configured one.
        p[0] = a->initialNad.value_or(nadOf(*a));
        // 16-bit values go little-endian: supplier 0x1234 gives p[3] = 0x34 and p[4] = 0x12.
        p[1] = 0x06, p[2] = 0xB0, p[3] = supplier & 0xFF, p[4] = supplier >> 8;
        p[5] = function & 0xFF, p[6] = function >> 8, p[7] = nadOf(*a);
        return true;
    case K::DataDump:
        p[1] = 0x06, p[2] = 0xB4;
        std::copy(c.bytes.begin(), c.bytes.end(), p + 3);
        return true;
    case K::SaveConfiguration:
        // Save configuration carries only its SID, so its PCI is 0x01.
        p[1] = 0x01, p[2] = 0xB6;
        return true;
    case K::AssignFrameIdRange: {
        // The first argument is the start index; with five arguments, the other four are the PIDs
        // as written.
        p[1] = 0x06, p[2] = 0xB7, p[3] = uint8_t(c.bytes[0]);
        for (size_t i = 0; i < 4; ++i) {
            if (c.bytes.size() == 5) {
                p[4 + i] = uint8_t(c.bytes[1 + i]);
                continue;
            }
            // Without PIDs, the node's configurable frames from the index on.
            const size_t index = c.bytes[0] + i;
            // Example: start index 2 on a node with three configurable frames gives the PID of its
            // third frame, then 0xFF for the three positions past the list; a frame name the
            // description lacks also gives 0xFF.
            const ldf::Frame* f = index < a->configurableFrames.size()
                                      ? d.findFrame(a->configurableFrames[index].frame)
                                      : nullptr;
            p[4 + i] = f ? protectedId(f->id) : 0xFF;
        }
        return true;
    }
    case K::AssignFrameId:
    case K::UnassignFrameId: {
        // Only a configurable frame that has a message ID can be assigned; that ID goes
        // little-endian into p[5] and p[6].
        const auto it = std::find_if(a->configurableFrames.begin(), a->configurableFrames.end(),
                                     [&](const ldf::ConfigurableFrame& f) {
                                         return f.frame == c.frame && f.messageId;
                                     });
        if (it == a->configurableFrames.end()) {
            *error = "node " + c.name + " gives frame " + c.frame +
                     " no message ID in configurable_frames";
            return false;
        }
        const ldf::Frame* f = d.findFrame(c.frame);
        p[1] = 0x06, p[2] = 0xB1, p[3] = supplier & 0xFF, p[4] = supplier >> 8;
        p[5] = *it->messageId & 0xFF, p[6] = *it->messageId >> 8;
        // Unassigning sends 0x40 in place of the PID; a frame name the description lacks gets the
        // PID of ID 0.
        p[7] = c.kind == K::UnassignFrameId ? 0x40 : protectedId(f ? f->id : 0);
        return true;
    }
    default:
        *error = "not a configuration command";
        return false;
    }
}

// The slot a command becomes; false (and no error) for one that sends nothing.
bool slotOf(const ldf::Description& d, const ScheduleCommand& c, PlannedSlot* slot,
            std::string* error) {
    TLinScheduleEntry& e = slot->entry;
    switch (c.kind) {
    case K::MasterReq:
        return false; // sent only when a diagnostic request waits; vorn-client has none
    case K::SlaveResp:
        // The slave response slot is a request for ID 0x3D, 8 bytes long, with the classic
        // checksum.
        e.Kind = LinSlotRequest;
        e.Frame.FrameId = kSlaveResponseId;
        e.Frame.Length = 8;
        slot->checksumModel = LinChecksumClassic;
        return true;
    case K::Frame:
        break;
    default:
        // Every other kind is handed to configurationRequest as a master request with the classic
        // checksum; a kind it does not know fails there with an error.
        slot->checksumModel = LinChecksumClassic;
        return configurationRequest(d, c, &e.Frame, error);
    }
    if (const ldf::Frame* f = d.findFrame(c.name)) {
        slot->checksumModel = checksumModelOf(d, *f);
        // A frame the master publishes goes out with its initial data; a frame another node
        // publishes becomes a request slot that asks for it.
        if (f->publisher == d.master) {
            e.Frame = initialFrame(d, *f);
        } else {
            e.Kind = LinSlotRequest;
            e.Frame.FrameId = f->id;
            e.Frame.Length = uint8_t(f->length);
        }
        return true;
    }
    // An event-triggered frame is requested under its own ID, with the length and checksum model
    // of its first associated frame; when that frame is not known, length 0 and enhanced.
    for (const ldf::EventTriggeredFrame& etf : d.eventTriggeredFrames) {
        if (etf.name == c.name) {
            const ldf::Frame* first = etf.frames.empty() ? nullptr : d.findFrame(etf.frames[0]);
            e.Kind = LinSlotRequest;
            e.Frame.FrameId = etf.id;
            e.Frame.Length = first ? uint8_t(first->length) : 0;
            slot->checksumModel = first ? checksumModelOf(d, *first) : uint8_t(LinChecksumEnhanced);
            return true;
        }
    }
    return false; // a sporadic frame: the master sends one only when a signal of it changed
}

} // namespace

uint8_t protectedId(uint8_t id) {
    const auto bit = [id](int n) { return (id >> n) & 1; };
    // P0 = ID0^ID1^ID2^ID4 goes to bit 6, and P1, the inverse of ID1^ID3^ID4^ID5, to bit 7. ID
    // 0x3C gets P0 = P1 = 0 and stays 0x3C; ID 0x3D gets P0 = 1 and becomes 0x7D; ID 0x01 becomes
    // 0xC1.
    const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const int p1 = !(bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
    return uint8_t((id & 0x3F) | (p0 << 6) | (p1 << 7));
}

TLinMsg initialFrame(const ldf::Description& d, const ldf::Frame& frame) {
    TLinMsg msg{};
    msg.FrameId = frame.id;
    msg.Length = uint8_t(frame.length);
    // Data byte i is bits 8i to 8i+7 of this word, so a signal at bit offset o is shifted o bits
    // up.
    uint64_t word = 0;
    for (const ldf::FrameSignal& fs : frame.signals) {
        const ldf::Signal* s = d.findSignal(fs.signal);
        if (!s) {
            continue;
        }
        if (s->isArray) {
            for (size_t i = 0; i < s->initBytes.size(); ++i) {
                // Array signal: init byte i goes 8*i bits above the signal's offset.
                word |= uint64_t(s->initBytes[i]) << (fs.offset + 8 * i);
            }
        } else {
            word |= s->initValue << fs.offset;
        }
    }
    // Bits no signal covers are sent recessive (1), as LIN asks of unused bits.
    uint64_t covered = 0;
    for (const ldf::FrameSignal& fs : frame.signals) {
        if (const ldf::Signal* s = d.findSignal(fs.signal)) {
            // A size of 64 or more would overflow the shift, so it covers every bit.
            covered |= (s->size >= 64 ? ~uint64_t{0} : (uint64_t{1} << s->size) - 1) << fs.offset;
        }
    }
    // Example: a 2-byte frame with one 4-bit signal at offset 0 and init value 5 gives word 0x5
    // and covered 0xF, so Data is F5 FF. Signals the description lacks cover nothing, and their
    // bits stay 1.
    word |= ~covered;
    for (unsigned i = 0; i < frame.length; ++i) {
        msg.Data[i] = uint8_t(word >> (8 * i));
    }
    return msg;
}

uint8_t checksumModelOf(const ldf::Description& d, const ldf::Frame& frame) {
    // IDs 60 to 63 (0x3C to 0x3F) always take the classic checksum.
    if (frame.diagnostic || frame.id >= 60) {
        return LinChecksumClassic;
    }
    // The set holds the publisher and the subscribers once each; a node without Node_attributes
    // cannot force classic.
    std::set<std::string> nodes{frame.publisher};
    for (const ldf::FrameSignal& fs : frame.signals) {
        if (const ldf::Signal* s = d.findSignal(fs.signal)) {
            nodes.insert(s->subscribers.begin(), s->subscribers.end());
        }
    }
    for (const std::string& node : nodes) {
        const ldf::NodeAttributes* a = d.findNodeAttributes(node);
        if (a && a->protocol.rfind("1.", 0) == 0) {
            return LinChecksumClassic;
        }
    }
    return LinChecksumEnhanced;
}

bool scheduleFromTable(const ldf::Description& d, const std::string& name,
                       std::vector<PlannedSlot>* slots, std::string* error) {
    const ldf::ScheduleTable* table = d.findScheduleTable(name);
    if (!table) {
        std::vector<std::string> names;
        for (const ldf::ScheduleTable& t : d.scheduleTables) {
            names.push_back(t.name);
        }
        *error = "no schedule table " + name +
                 (names.empty() ? " (the file has none)" : " (tables: " + joinNames(names) + ")");
        return false;
    }
    // Slots are cleared first; after a failure they may hold part of the table.
    slots->clear();
    std::vector<double> delays; // per slot, as written: the file may give fractions of a ms
    double silentMs = 0; // time of silent slots before the first slot that sends
    for (const ScheduleCommand& c : table->commands) {
        PlannedSlot slot;
        std::string why;
        if (!slotOf(d, c, &slot, &why)) {
            // The error carries the command's line and column in the file.
            if (!why.empty()) {
                *error = std::to_string(c.pos.line) + ":" + std::to_string(c.pos.column) + ": " +
                         why;
                return false;
            }
            (delays.empty() ? silentMs : delays.back()) += c.delayMs;
            continue;
        }
        delays.push_back(c.delayMs);
        slots->push_back(slot);
    }
    if (slots->empty()) {
        *error = "schedule table " + name + " sends nothing (only sporadic frames and MasterReq)";
        return false;
    }
    if (slots->size() > LIN_MAX_SCHEDULE_SLOTS) {
        *error = "schedule table " + name + " has " + std::to_string(slots->size()) +
                 " slots; a channel's schedule holds at most " +
                 std::to_string(LIN_MAX_SCHEDULE_SLOTS);
        return false;
    }
    // The schedule repeats, so silence at its start belongs to the end of its last slot.
    delays.back() += silentMs;
    // Rounded to whole milliseconds and held between 1 and kMaxSlotDelayMs: 0.4 ms becomes 1, and
    // 2.5 ms becomes 3.
    for (size_t i = 0; i < slots->size(); ++i) {
        (*slots)[i].entry.DelayMs =
            uint32_t(std::clamp(std::round(delays[i]), 1.0, double(kMaxSlotDelayMs)));
    }
    return true;
}

bool responsesOfNode(const ldf::Description& d, const std::string& name,
                     std::vector<PlannedResponse>* responses, std::string* error) {
    if (!d.isNode(name)) {
        // The error lists the master first, then the slaves.
        std::vector<std::string> nodes{d.master};
        nodes.insert(nodes.end(), d.slaves.begin(), d.slaves.end());
        *error = "no node " + name + " (nodes: " + joinNames(nodes) + ")";
        return false;
    }
    responses->clear();
    for (const ldf::Frame& f : d.frames) {
        // Diagnostic frames are left out; the order follows the description's frame list.
        if (!f.diagnostic && f.publisher == name) {
            responses->push_back({initialFrame(d, f), checksumModelOf(d, f)});
        }
    }
    if (responses->empty()) {
        *error = "node " + name + " publishes no frame";
        return false;
    }
    return true;
}

} // namespace vorn
