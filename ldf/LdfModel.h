// A LIN description file (LDF 2.0 to 2.2A) as read: the cluster's nodes, signals, frames,
// schedule tables, signal encodings and node attributes. Names stay as the file spells them;
// every definition keeps where it stood, so a later check can name the line and column.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn::ldf {

struct SourcePos {
    size_t line = 0;   // 1-based
    size_t column = 0; // 1-based, in bytes
};

struct Signal {
    std::string name;
    SourcePos pos;
    unsigned size = 0; // bits: 1..16 for a scalar, a multiple of 8 up to 64 for a byte array
    bool isArray = false;       // init value written as {b0, b1, ...}
    uint64_t initValue = 0;     // a scalar's
    std::vector<uint8_t> initBytes; // a byte array's, in bus order
    std::string publisher;      // empty for a diagnostic signal
    std::vector<std::string> subscribers;
    bool diagnostic = false;
};

struct FrameSignal {
    std::string signal;
    unsigned offset = 0; // bit offset in the frame, LSB first
    SourcePos pos;
};

struct Frame {
    std::string name;
    SourcePos pos;
    uint8_t id = 0;
    std::string publisher; // the master's name for MasterReq, empty for SlaveResp
    unsigned length = 0;   // data bytes, 1..8
    std::vector<FrameSignal> signals;
    bool diagnostic = false; // MasterReq (0x3C) or SlaveResp (0x3D)
};

struct SporadicFrame {
    std::string name;
    SourcePos pos;
    std::vector<std::string> frames; // in priority order
};

struct EventTriggeredFrame {
    std::string name;
    SourcePos pos;
    std::string collisionTable; // empty when the file names none (LDF 2.0)
    uint8_t id = 0;
    std::vector<std::string> frames;
};

struct SignalGroup {
    std::string name;
    SourcePos pos;
    unsigned size = 0;
    std::vector<FrameSignal> signals; // offsets in the group
};

struct ConfigurableFrame {
    std::string frame;
    std::optional<uint16_t> messageId; // LDF 2.0 writes one per frame
};

struct NodeAttributes {
    std::string node;
    SourcePos pos;
    std::string protocol; // "2.1", "1.3", ...
    std::optional<uint8_t> configuredNad;
    std::optional<uint8_t> initialNad;
    std::optional<uint16_t> supplierId;
    std::optional<uint16_t> functionId;
    std::optional<uint8_t> variant;
    std::string responseError;
    std::vector<std::string> faultStateSignals;
    std::optional<double> p2MinMs, stMinMs, nAsTimeoutMs, nCrTimeoutMs;
    std::vector<ConfigurableFrame> configurableFrames;
};

struct ScheduleCommand {
    enum class Kind {
        Frame,               // an unconditional, sporadic, event-triggered or diagnostic frame
        MasterReq,
        SlaveResp,
        AssignNad,           // {node}
        ConditionalChangeNad, // {NAD, id, byte, mask, invert, new NAD}
        DataDump,            // {node, D1..D5}
        SaveConfiguration,   // {node}
        AssignFrameIdRange,  // {node, index [, PID x4]}
        FreeFormat,          // {D1..D8}
        AssignFrameId,       // {node, frame} (LDF 2.0)
        UnassignFrameId,     // {node, frame} (LDF 2.0)
    };
    Kind kind = Kind::Frame;
    SourcePos pos;
    std::string name;           // the frame, or the node the command addresses
    std::string frame;          // AssignFrameId, UnassignFrameId
    std::vector<unsigned> bytes; // the command's numbers, as written
    double delayMs = 0;
};

struct ScheduleTable {
    std::string name;
    SourcePos pos;
    std::vector<ScheduleCommand> commands;
};

struct EncodingValue {
    enum class Kind { Logical, Physical, Bcd, Ascii };
    Kind kind = Kind::Logical;
    uint64_t min = 0; // the logical value, or the physical range
    uint64_t max = 0;
    double scale = 1;
    double offset = 0;
    std::string text; // the logical value's name, or the physical value's unit
};

struct Encoding {
    std::string name;
    SourcePos pos;
    std::vector<EncodingValue> values;
};

struct Composite {
    std::string node;
    std::vector<std::string> logicalNodes;
};

struct Configuration {
    std::string name;
    std::vector<Composite> composites;
};

struct Description {
    std::string protocolVersion;
    std::string languageVersion;
    double speedKbps = 0;
    std::string channelName;

    std::string master;
    double timeBaseMs = 0;
    double jitterMs = 0;
    std::vector<std::string> slaves;
    std::vector<Configuration> compositions;

    std::vector<Signal> signals; // diagnostic signals too
    std::vector<Frame> frames;   // diagnostic frames too
    std::vector<SporadicFrame> sporadicFrames;
    std::vector<EventTriggeredFrame> eventTriggeredFrames;
    std::vector<SignalGroup> signalGroups;
    std::vector<uint8_t> dynamicFrameIds;
    std::vector<NodeAttributes> nodeAttributes;
    std::vector<ScheduleTable> scheduleTables;
    std::vector<Encoding> encodings;
    std::map<std::string, std::string> representation; // signal -> encoding

    const Signal* findSignal(const std::string& name) const;
    const Frame* findFrame(const std::string& name) const;
    const Frame* findFrameById(uint8_t id) const;
    const ScheduleTable* findScheduleTable(const std::string& name) const;
    const NodeAttributes* findNodeAttributes(const std::string& node) const;
    const Encoding* findEncoding(const std::string& name) const;
    bool isNode(const std::string& name) const;
};

} // namespace vorn::ldf
