// The references between the parts of a description file: what the grammar cannot see.
#include "ldf/LdfParser.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace vorn::ldf {
namespace {

// Carries the first broken reference out of the nested checks; fail throws it and checkDescription
// turns it into a ParseError, so checking stops at the first fault.
struct Fault {
    SourcePos pos;
    std::string message;
};

class Checker {
public:
    // Indexes signals and frames by name with pointers into the description, which must outlive
    // the checker. On a repeated name emplace keeps the first, but run rejects repeats before any
    // lookup.
    explicit Checker(const Description& d) : m_d(d) {
        for (const Signal& s : d.signals) {
            m_signals.emplace(s.name, &s);
        }
        for (const Frame& f : d.frames) {
            m_frames.emplace(f.name, &f);
        }
    }

    void run() {
        // Uniqueness comes first, so the constructor's name maps are unambiguous for every later
        // check; each later step reports the first fault in definition order.
        unique(m_d.signals, "signal");
        unique(m_d.frames, "frame");
        unique(m_d.scheduleTables, "schedule table");
        unique(m_d.encodings, "encoding type");
        nodes();
        for (const Signal& s : m_d.signals) {
            signal(s);
        }
        std::set<uint8_t> ids;
        for (const Frame& f : m_d.frames) {
            frame(f, &ids);
        }
        for (const SporadicFrame& s : m_d.sporadicFrames) {
            for (const std::string& name : s.frames) {
                unconditional(name, s.pos, "sporadic frame " + s.name);
            }
        }
        for (const EventTriggeredFrame& e : m_d.eventTriggeredFrames) {
            eventTriggered(e, &ids);
        }
        for (const NodeAttributes& a : m_d.nodeAttributes) {
            attributes(a);
        }
        for (const ScheduleTable& t : m_d.scheduleTables) {
            for (const ScheduleCommand& c : t.commands) {
                command(c);
            }
        }
        for (const auto& [signalName, encoding] : m_d.representation) {
            if (!m_signals.contains(signalName)) {
                fail({}, "Signal_representation names signal " + signalName +
                             ", which is not defined");
            }
            if (!m_d.findEncoding(encoding)) {
                fail({}, "Signal_representation names encoding type " + encoding +
                             ", which is not defined");
            }
        }
    }

private:
    [[noreturn]] void fail(SourcePos pos, const std::string& message) {
        throw Fault{pos, message};
    }

    // Names need only be unique within one kind, so a signal and a frame may share a name; the
    // second occurrence is the one reported.
    template <typename T> void unique(const std::vector<T>& items, const char* what) {
        std::set<std::string> seen;
        for (const T& item : items) {
            if (!seen.insert(item.name).second) {
                fail(item.pos, std::string(what) + " " + item.name + " is defined twice");
            }
        }
    }

    void node(const std::string& name, SourcePos pos, const std::string& where) {
        if (!m_d.isNode(name)) {
            fail(pos, where + " names node " + name + ", which is not in Nodes");
        }
    }

    void nodes() {
        // Seeding the set with the master means a slave with the master's name is also reported as
        // listed twice.
        std::set<std::string> seen{m_d.master};
        for (const std::string& slave : m_d.slaves) {
            if (!seen.insert(slave).second) {
                fail({}, "node " + slave + " is listed twice in Nodes");
            }
        }
    }

    void signal(const Signal& s) {
        const std::string what = "signal " + s.name;
        if (s.isArray) {
            // A 16-bit array needs exactly 2 init bytes; a size of 0 or 12 fails.
            if (s.size % 8 != 0 || s.size == 0 || s.initBytes.size() != s.size / 8) {
                fail(s.pos, what + ": a byte array's size is a multiple of 8 bits and its init "
                                   "value has one byte for each 8");
            }
        } else if (s.size < 1 || s.size > 16) {
            fail(s.pos, what + ": a scalar signal has 1 to 16 bits, not " +
                            std::to_string(s.size));
        } else if (s.initValue >> s.size != 0) {
            fail(s.pos, what + ": init value " + std::to_string(s.initValue) +
                            " does not fit in " + std::to_string(s.size) + " bits");
        }
        // Diagnostic signals skip the node checks on their publisher and subscribers.
        if (!s.diagnostic) {
            node(s.publisher, s.pos, what);
            for (const std::string& subscriber : s.subscribers) {
                node(subscriber, s.pos, what);
            }
        }
    }

    void frame(const Frame& f, std::set<uint8_t>* ids) {
        const std::string what = "frame " + f.name;
        if (f.diagnostic) {
            const bool request = f.name == "MasterReq";
            // A diagnostic frame passes only as MasterReq with ID 0x3C or as SlaveResp with ID
            // 0x3D; any other name fails, and so does either name with the other ID.
            if ((!request && f.name != "SlaveResp") || f.id != (request ? 0x3C : 0x3D)) {
                fail(f.pos, "diagnostic frames are MasterReq (0x3C) and SlaveResp (0x3D)");
            }
        } else {
            if (f.id > 59) {
                fail(f.pos, what + ": ID " + std::to_string(f.id) +
                                " is not 0 to 59 (60 to 63 are diagnostic and reserved)");
            }
            if (f.length < 1) {
                fail(f.pos, what + ": a frame has 1 to 8 bytes");
            }
            node(f.publisher, f.pos, what);
        }
        // Two frames may share an ID (variants of a cluster that never run together); a
        // decoder takes the first one defined.
        ids->insert(f.id);
        uint64_t used = 0;
        for (const FrameSignal& fs : f.signals) {
            const auto it = m_signals.find(fs.signal);
            if (it == m_signals.end()) {
                fail(fs.pos, what + " carries signal " + fs.signal + ", which is not defined");
            }
            const Signal& s = *it->second;
            // The signal must end within the frame: an 8-bit signal at offset 60 in an 8-byte
            // frame reaches bit 68 of 64 and fails.
            if (fs.offset + s.size > f.length * 8) {
                fail(fs.pos, "signal " + s.name + " at bit " + std::to_string(fs.offset) +
                                 " does not fit in the " + std::to_string(f.length) +
                                 " bytes of frame " + f.name);
            }
            if (s.isArray && fs.offset % 8 != 0) {
                fail(fs.pos, "byte array " + s.name + " must start on a byte boundary");
            }
            // A mask of the signal's bits; size 64 is handled apart because shifting a 64-bit one
            // by 64 is undefined. Size 3 at offset 5 gives 0xE0.
            const uint64_t bits = (s.size == 64 ? ~uint64_t{0} : (uint64_t{1} << s.size) - 1)
                                  << fs.offset;
            if (used & bits) {
                fail(fs.pos, "signal " + s.name + " overlaps another signal of frame " + f.name);
            }
            used |= bits;
            // Publishers must match only when neither the frame nor the signal is diagnostic.
            if (!f.diagnostic && !s.diagnostic && s.publisher != f.publisher) {
                fail(fs.pos, "signal " + s.name + " is published by " + s.publisher +
                                 ", frame " + f.name + " by " + f.publisher);
            }
        }
    }

    void unconditional(const std::string& name, SourcePos pos, const std::string& where) {
        const auto it = m_frames.find(name);
        // Diagnostic frames are in m_frames too, so they are excluded here explicitly.
        if (it == m_frames.end() || it->second->diagnostic) {
            fail(pos, where + " names frame " + name + ", which is not an unconditional frame");
        }
    }

    void eventTriggered(const EventTriggeredFrame& e, std::set<uint8_t>* ids) {
        const std::string what = "event-triggered frame " + e.name;
        if (e.id > 59) {
            fail(e.pos, what + ": ID " + std::to_string(e.id) + " is not 0 to 59");
        }
        ids->insert(e.id);
        // An empty collision table name means there is none, and it is not looked up.
        if (!e.collisionTable.empty() && !m_d.findScheduleTable(e.collisionTable)) {
            fail(e.pos, what + " names schedule table " + e.collisionTable +
                            ", which is not defined");
        }
        for (const std::string& name : e.frames) {
            unconditional(name, e.pos, what);
        }
    }

    void attributes(const NodeAttributes& a) {
        node(a.node, a.pos, "Node_attributes");
        if (!a.responseError.empty() && !m_signals.contains(a.responseError)) {
            fail(a.pos, "node " + a.node + ": response_error names signal " + a.responseError +
                            ", which is not defined");
        }
        for (const std::string& s : a.faultStateSignals) {
            if (!m_signals.contains(s)) {
                fail(a.pos, "node " + a.node + ": fault_state_signals names signal " + s +
                                ", which is not defined");
            }
        }
        for (const ConfigurableFrame& f : a.configurableFrames) {
            // A configurable frame may be any frame in m_frames (diagnostic ones included), an
            // event-triggered frame or a sporadic frame.
            if (!m_frames.contains(f.frame) &&
                std::none_of(m_d.eventTriggeredFrames.begin(), m_d.eventTriggeredFrames.end(),
                             [&](const EventTriggeredFrame& e) { return e.name == f.frame; }) &&
                std::none_of(m_d.sporadicFrames.begin(), m_d.sporadicFrames.end(),
                             [&](const SporadicFrame& s) { return s.name == f.frame; })) {
                fail(a.pos, "node " + a.node + ": configurable frame " + f.frame +
                                " is not defined");
            }
        }
    }

    bool isScheduledFrame(const std::string& name) const {
        // Schedule entries may name unconditional, diagnostic, sporadic or event-triggered frames;
        // the last two are found by linear scans.
        return m_frames.contains(name) ||
               std::any_of(m_d.sporadicFrames.begin(), m_d.sporadicFrames.end(),
                           [&](const SporadicFrame& s) { return s.name == name; }) ||
               std::any_of(m_d.eventTriggeredFrames.begin(), m_d.eventTriggeredFrames.end(),
                           [&](const EventTriggeredFrame& e) { return e.name == name; });
    }

    void command(const ScheduleCommand& c) {
        using K = ScheduleCommand::Kind;
        switch (c.kind) {
        case K::Frame:
            if (!isScheduledFrame(c.name)) {
                fail(c.pos, "schedule entry names frame " + c.name + ", which is not defined");
            }
            return;
        case K::MasterReq:
        case K::SlaveResp:
            // A MasterReq or SlaveResp entry needs the diagnostic frame of that name to be
            // defined.
            if (!m_frames.contains(c.kind == K::MasterReq ? "MasterReq" : "SlaveResp")) {
                fail(c.pos, std::string(c.kind == K::MasterReq ? "MasterReq" : "SlaveResp") +
                                " is scheduled but not in Diagnostic_frames");
            }
            return;
        // These commands name no frame or node that is checked.
        case K::ConditionalChangeNad:
        case K::FreeFormat:
            return;
        case K::AssignFrameId:
        case K::UnassignFrameId:
            if (!m_frames.contains(c.frame)) {
                fail(c.pos, "the command names frame " + c.frame + ", which is not defined");
            }
            // Frame ID commands fall through so that their addressed node gets the same
            // Node_attributes check as every remaining kind.
            [[fallthrough]];
        default:
            if (!m_d.findNodeAttributes(c.name)) {
                fail(c.pos, "the command addresses node " + c.name +
                                ", which has no Node_attributes (its NAD and product ID)");
            }
        }
    }

    const Description& m_d;
    std::unordered_map<std::string, const Signal*> m_signals;
    std::unordered_map<std::string, const Frame*> m_frames;
};

} // namespace

std::optional<ParseError> checkDescription(const Description& description) {
    try {
        Checker(description).run();
    } catch (const Fault& fault) {
        return ParseError{fault.pos.line ? fault.pos : SourcePos{1, 1}, fault.message};
    }
    return std::nullopt;
}

} // namespace vorn::ldf
