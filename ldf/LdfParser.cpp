/*
 * Turns LDF text into a Description in one pass of a PEGTL grammar, then checks its
 * cross-references. Every rule that matches a single value pushes a Token onto the Builder. Each
 * rule that ends a definition takes all pending tokens and turns them into model entries, checking
 * each number's range. Nested items such as frame signals, composites, node attributes, schedule
 * entries and encoding values are appended to the entry their head action last pushed, so a head
 * must always match before its members. Grammar failures and range failures are both thrown, then
 * caught in parseDescription and returned as one ParseError.
 */
#include "ldf/LdfParser.h"

#include "ldf/LdfGrammar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorn::ldf {
namespace {

namespace pegtl = tao::pegtl;
namespace g = grammar;

// One value the grammar matched, with its position for error messages. Kind lets an action tell
// optional parts apart, such as a byte array versus an integer initial value, or a collision table
// name versus a frame ID.
struct Token {
    enum class Kind { Name, Integer, Real, Text, ArrayOpen, ArrayClose };
    Kind kind;
    std::string text;
    SourcePos pos;
};

// An error found while building the model from what the grammar matched (a number out of
// range); thrown like the grammar's own errors so both carry a position.
struct BuildError {
    SourcePos pos;
    std::string message;
};

// What the actions build, and the values matched since the last definition ended.
struct Builder {
    Description d;
    // Values matched since the last definition ended. Each definition action empties this list
    // through take().
    std::vector<Token> tokens;
    // Set by the cmd_* actions while an entry is still being matched, and read by the
    // schedule_entry action once the whole entry has matched. It is not reset between entries.
    ScheduleCommand::Kind commandKind = ScheduleCommand::Kind::Frame;
    // The frame heads set this to Frame and the group head sets it to Group. frame_signal reads it
    // to decide whether a signal line belongs to the last frame or to the last signal group.
    enum class Block { None, Frame, DiagnosticFrame, Group } block = Block::None;

    // The swap returns the pending tokens and leaves the list empty. Because of this, values a
    // definition did not read never leak into the next definition.
    std::vector<Token> take() {
        std::vector<Token> taken;
        taken.swap(tokens);
        return taken;
    }
};

// Converts PEGTL's position of the start of the match into the model's line and column.
template <typename Input> SourcePos positionOf(const Input& in) {
    const pegtl::position p = in.position();
    return {p.line, p.column};
}

// Accepts decimal text or 0x/0X hex text, as long as it is a whole Integer token no greater than
// max. Every kind of failure gives the same message. For example, "0x3C" with max 63 reads base 16
// as 60 and is accepted, while "64" throws "frame ID 64 is not 0 to 63".
uint64_t toInteger(const Token& t, uint64_t max, const char* what) {
    uint64_t value = 0;
    std::string_view digits = t.text;
    int base = 10;
    // The size > 2 test leaves a bare "0x" unstripped. from_chars then reads only the "0", the end
    // check fails, and the value is refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Also rejects a Real token such as "1.5", and any value too large for uint64_t, because
    // from_chars reports result_out_of_range for it.
    if (t.kind != Token::Kind::Integer || error != std::errc() ||
        end != digits.data() + digits.size() || value > max) {
        throw BuildError{t.pos, std::string(what) + " " + t.text + " is not 0 to " +
                                    std::to_string(max)};
    }
    return value;
}

// Hex text is read as an integer up to UINT32_MAX. Any other text goes to strtod, so integers and
// reals are both accepted. A result such as "1e999", which overflows to infinity, is refused.
double toReal(const Token& t, const char* what) {
    if (t.text.size() > 2 && t.text[0] == '0' && (t.text[1] == 'x' || t.text[1] == 'X')) {
        Token integer = t;
        integer.kind = Token::Kind::Integer;
        return double(toInteger(integer, UINT32_MAX, what));
    }
    const double value = std::strtod(t.text.c_str(), nullptr);
    if (!std::isfinite(value)) {
        throw BuildError{t.pos, std::string(what) + " " + t.text + " is not a finite number"};
    }
    return value;
}

// Texts of every token from index first to the end, whatever their kind.
std::vector<std::string> namesFrom(const std::vector<Token>& tokens, size_t first) {
    std::vector<std::string> names;
    for (size_t i = first; i < tokens.size(); ++i) {
        names.push_back(tokens[i].text);
    }
    return names;
}

// Rules without a specialization below run no action.
template <typename Rule> struct Action : pegtl::nothing<Rule> {};

// Text tokens lose their first and last character, which are the delimiters the grammar matched
// around the text.
template <Token::Kind K> struct PushToken {
    template <typename Input> static void apply(const Input& in, Builder& b) {
        std::string text = in.string();
        if constexpr (K == Token::Kind::Text) {
            text = text.substr(1, text.size() - 2);
        }
        b.tokens.push_back({K, std::move(text), positionOf(in)});
    }
};
template <> struct Action<g::name_token> : PushToken<Token::Kind::Name> {};
template <> struct Action<g::integer_token> : PushToken<Token::Kind::Integer> {};
template <> struct Action<g::real_token> : PushToken<Token::Kind::Real> {};
template <> struct Action<g::text_token> : PushToken<Token::Kind::Text> {};
template <> struct Action<g::array_open> : PushToken<Token::Kind::ArrayOpen> {};
template <> struct Action<g::array_close> : PushToken<Token::Kind::ArrayClose> {};

// ---- Header and nodes ----
template <> struct Action<g::protocol_version> {
    static void apply0(Builder& b) { b.d.protocolVersion = b.take().at(0).text; }
};
template <> struct Action<g::language_version> {
    // Only the exact texts 2.0, 2.1 and 2.2 are accepted. The error points at the version token.
    template <typename Input> static void apply(const Input&, Builder& b) {
        const Token t = b.take().at(0);
        if (t.text != "2.0" && t.text != "2.1" && t.text != "2.2") {
            throw BuildError{t.pos, "LDF language version \"" + t.text +
                                        "\" is not supported (2.0, 2.1 or 2.2)"};
        }
        b.d.languageVersion = t.text;
    }
};
template <> struct Action<g::speed> {
    static void apply0(Builder& b) {
        const Token t = b.take().at(0);
        // The range is inclusive: 19.2 is accepted and 0.5 or 30 is refused.
        b.d.speedKbps = toReal(t, "speed");
        if (b.d.speedKbps < 1 || b.d.speedKbps > 20) {
            throw BuildError{t.pos, "speed " + t.text + " kbps is not 1 to 20 kbps"};
        }
    }
};
template <> struct Action<g::channel_name> {
    static void apply0(Builder& b) { b.d.channelName = b.take().at(0).text; }
};
template <> struct Action<g::master_def> {
    // Tokens arrive in order as the master name, the time base and then the jitter, both times in
    // ms.
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        b.d.master = t.at(0).text;
        b.d.timeBaseMs = toReal(t.at(1), "time base");
        b.d.jitterMs = toReal(t.at(2), "jitter");
    }
};
template <> struct Action<g::slaves_def> {
    static void apply0(Builder& b) { b.d.slaves = namesFrom(b.take(), 0); }
};
template <> struct Action<g::configuration_head> {
    // Opens a composition with no composites. Each composite_def that follows appends to it
    // through back().
    static void apply0(Builder& b) { b.d.compositions.push_back({b.take().at(0).text, {}}); }
};
template <> struct Action<g::composite_def> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        // The first token is the composite node and the rest are the nodes it is made of.
        b.d.compositions.back().composites.push_back({t.at(0).text, namesFrom(t, 1)});
    }
};

// ---- Signals ----
// NAME : SIZE , INIT [, PUBLISHER, SUBSCRIBERS...]; INIT is an integer or {bytes}.
Signal signalFrom(const std::vector<Token>& t, size_t* next) {
    // Reads the name, the size and the initial value, then reports through next where the tokens
    // after the initial value begin. For example, [S, 8, 0, P, A] leaves next at 3, and [S, 16, {,
    // 1, 2, }, P] leaves next at 6.
    Signal s;
    s.name = t.at(0).text;
    s.pos = t.at(0).pos;
    // A signal is 0 to 64 bits wide.
    s.size = unsigned(toInteger(t.at(1), 64, "signal size"));
    size_t i = 2;
    // A brace-enclosed initial value is read byte by byte, each 0 to 255, until the closing brace.
    // If the closing brace is missing, at() throws out_of_range, which is reported as an internal
    // error.
    if (t.at(i).kind == Token::Kind::ArrayOpen) {
        s.isArray = true;
        for (++i; t.at(i).kind != Token::Kind::ArrayClose; ++i) {
            s.initBytes.push_back(uint8_t(toInteger(t[i], 255, "init byte")));
        }
        ++i;
    } else {
        s.initValue = toInteger(t.at(i), UINT64_MAX, "init value");
        ++i;
    }
    *next = i;
    return s;
}
template <> struct Action<g::signal_def> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        size_t next = 0;
        Signal s = signalFrom(t, &next);
        // The publisher follows the initial value and every remaining token is a subscriber.
        s.publisher = t.at(next).text;
        s.subscribers = namesFrom(t, next + 1);
        b.d.signals.push_back(std::move(s));
    }
};
template <> struct Action<g::diagnostic_signal_def> {
    static void apply0(Builder& b) {
        size_t next = 0;
        // Diagnostic signals have no publisher or subscribers. Tokens after the initial value are
        // ignored.
        Signal s = signalFrom(b.take(), &next);
        s.diagnostic = true;
        b.d.signals.push_back(std::move(s));
    }
};

// ---- Frames ----
template <> struct Action<g::frame_head> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        Frame f;
        f.name = t.at(0).text;
        f.pos = t.at(0).pos;
        // A frame ID is 0 to 63 and a frame is 0 to 8 bytes long.
        f.id = uint8_t(toInteger(t.at(1), 63, "frame ID"));
        f.publisher = t.at(2).text;
        f.length = unsigned(toInteger(t.at(3), 8, "frame length"));
        b.d.frames.push_back(std::move(f));
        b.block = Builder::Block::Frame;
    }
};
template <> struct Action<g::diagnostic_frame_head> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        Frame f;
        f.name = t.at(0).text;
        f.pos = t.at(0).pos;
        f.id = uint8_t(toInteger(t.at(1), 63, "frame ID"));
        // A diagnostic frame has a fixed length of 8 bytes and no publisher in its head.
        f.length = 8;
        f.diagnostic = true;
        b.d.frames.push_back(std::move(f));
        // Routes the signal lines that follow to this frame.
        b.block = Builder::Block::Frame;
    }
};
template <> struct Action<g::group_head> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        b.d.signalGroups.push_back(
            {t.at(0).text, t.at(0).pos, unsigned(toInteger(t.at(1), 64, "group size")), {}});
        b.block = Builder::Block::Group;
    }
};
template <> struct Action<g::frame_signal> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        // The offset is 0 to 63.
        FrameSignal s{t.at(0).text, unsigned(toInteger(t.at(1), 63, "signal offset")), t.at(0).pos};
        (b.block == Builder::Block::Group ? b.d.signalGroups.back().signals
                                          : b.d.frames.back().signals)
            .push_back(std::move(s));
    }
};
template <> struct Action<g::sporadic_def> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        b.d.sporadicFrames.push_back({t.at(0).text, t.at(0).pos, namesFrom(t, 1)});
    }
};
template <> struct Action<g::event_triggered_def> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        EventTriggeredFrame e;
        e.name = t.at(0).text;
        e.pos = t.at(0).pos;
        size_t i = 1;
        // A Name in the second place is the collision table and the ID follows it. For example,
        // [E, T, 0x3A, F1] gives table T, ID 58 and frames [F1], while [E, 58, F1] gives no table.
        if (t.at(i).kind == Token::Kind::Name) {
            e.collisionTable = t[i++].text;
        }
        e.id = uint8_t(toInteger(t.at(i), 63, "frame ID"));
        e.frames = namesFrom(t, i + 1);
        b.d.eventTriggeredFrames.push_back(std::move(e));
    }
};
template <> struct Action<g::dynamic_frames_section> {
    static void apply0(Builder& b) {
        // Every value in the section must be a frame ID from 0 to 63.
        for (const Token& t : b.take()) {
            b.d.dynamicFrameIds.push_back(uint8_t(toInteger(t, 63, "frame ID")));
        }
    }
};

// ---- Node attributes ----
template <> struct Action<g::node_attributes_head> {
    static void apply0(Builder& b) {
        const Token t = b.take().at(0);
        NodeAttributes a;
        a.node = t.text;
        a.pos = t.pos;
        b.d.nodeAttributes.push_back(std::move(a));
    }
};
// Each attribute action writes into the node that node_attributes_head pushed last.
NodeAttributes& current(Builder& b) {
    return b.d.nodeAttributes.back();
}
template <> struct Action<g::attr_protocol> {
    static void apply0(Builder& b) { current(b).protocol = b.take().at(0).text; }
};
template <> struct Action<g::attr_configured_nad> {
    static void apply0(Builder& b) {
        current(b).configuredNad = uint8_t(toInteger(b.take().at(0), 255, "NAD"));
    }
};
template <> struct Action<g::attr_initial_nad> {
    static void apply0(Builder& b) {
        current(b).initialNad = uint8_t(toInteger(b.take().at(0), 255, "NAD"));
    }
};
template <> struct Action<g::attr_product_id> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        // Accepts two or three values. With none, at(0) throws out_of_range, which is reported as
        // an internal error.
        if (t.size() < 2 || t.size() > 3) {
            throw BuildError{t.at(0).pos, "product_id is a supplier ID, a function ID and an "
                                          "optional variant"};
        }
        current(b).supplierId = uint16_t(toInteger(t[0], 0xFFFF, "supplier ID"));
        current(b).functionId = uint16_t(toInteger(t[1], 0xFFFF, "function ID"));
        if (t.size() == 3) {
            current(b).variant = uint8_t(toInteger(t[2], 255, "variant"));
        }
    }
};
template <> struct Action<g::attr_response_error> {
    static void apply0(Builder& b) { current(b).responseError = b.take().at(0).text; }
};
template <> struct Action<g::attr_fault_state_signals> {
    static void apply0(Builder& b) { current(b).faultStateSignals = namesFrom(b.take(), 0); }
};
// The member pointer lets one action fill any of the four optional times, in ms.
template <std::optional<double> NodeAttributes::*Member> struct TimeAttribute {
    static void apply0(Builder& b) { current(b).*Member = toReal(b.take().at(0), "time"); }
};
template <> struct Action<g::attr_p2_min> : TimeAttribute<&NodeAttributes::p2MinMs> {};
template <> struct Action<g::attr_st_min> : TimeAttribute<&NodeAttributes::stMinMs> {};
template <> struct Action<g::attr_n_as_timeout> : TimeAttribute<&NodeAttributes::nAsTimeoutMs> {};
template <> struct Action<g::attr_n_cr_timeout> : TimeAttribute<&NodeAttributes::nCrTimeoutMs> {};
template <> struct Action<g::configurable_frame> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        ConfigurableFrame f{t.at(0).text, {}};
        // The message ID is optional, 0 to 0xFFFF.
        if (t.size() > 1) {
            f.messageId = uint16_t(toInteger(t[1], 0xFFFF, "message ID"));
        }
        current(b).configurableFrames.push_back(std::move(f));
    }
};

// ---- Schedule tables ----
template <> struct Action<g::schedule_head> {
    static void apply0(Builder& b) {
        const Token t = b.take().at(0);
        b.d.scheduleTables.push_back({t.text, t.pos, {}});
    }
};
// Records which command the entry is. A cmd_* rule matches inside the entry, so its action runs
// before the schedule_entry action that reads the kind.
template <ScheduleCommand::Kind K> struct CommandKind {
    static void apply0(Builder& b) { b.commandKind = K; }
};
using K = ScheduleCommand::Kind;
template <> struct Action<g::cmd_master_req> : CommandKind<K::MasterReq> {};
template <> struct Action<g::cmd_slave_resp> : CommandKind<K::SlaveResp> {};
template <> struct Action<g::cmd_assign_nad> : CommandKind<K::AssignNad> {};
template <> struct Action<g::cmd_conditional_change_nad> : CommandKind<K::ConditionalChangeNad> {};
template <> struct Action<g::cmd_data_dump> : CommandKind<K::DataDump> {};
template <> struct Action<g::cmd_save_configuration> : CommandKind<K::SaveConfiguration> {};
template <> struct Action<g::cmd_assign_frame_id_range> : CommandKind<K::AssignFrameIdRange> {};
template <> struct Action<g::cmd_free_format> : CommandKind<K::FreeFormat> {};
template <> struct Action<g::cmd_assign_frame_id> : CommandKind<K::AssignFrameId> {};
template <> struct Action<g::cmd_unassign_frame_id> : CommandKind<K::UnassignFrameId> {};
template <> struct Action<g::cmd_frame> : CommandKind<K::Frame> {};

// How many numbers each command takes: {fewest, most}.
std::pair<size_t, size_t> numberCount(K kind) {
    // Commands not listed take no numbers. AssignFrameIdRange's range of 1 to 5 is narrowed in
    // schedule_entry to exactly 1 or 5.
    switch (kind) {
    case K::ConditionalChangeNad:
        return {6, 6};
    case K::DataDump:
        return {5, 5};
    case K::AssignFrameIdRange:
        return {1, 5};
    case K::FreeFormat:
        return {8, 8};
    default:
        return {0, 0};
    }
}

template <> struct Action<g::schedule_entry> {
    // The delay is always the last token and is popped off first. Next comes the node name for
    // every kind except MasterReq, SlaveResp, ConditionalChangeNad and FreeFormat. A frame name
    // follows only for AssignFrameId and UnassignFrameId. Whatever remains is the command's bytes,
    // each 0 to 255. For example, DataDump [N, 1, 2, 3, 4, 5, 10] gives a delay of 10, node N and
    // five bytes.
    template <typename Input> static void apply(const Input& in, Builder& b) {
        std::vector<Token> t = b.take();
        ScheduleCommand c;
        c.kind = b.commandKind;
        // The position is the start of the whole entry, used for count errors. Delay errors point
        // at the delay token instead.
        c.pos = positionOf(in);
        const Token delay = t.back();
        t.pop_back();
        c.delayMs = toReal(delay, "delay");
        if (!(c.delayMs > 0)) {
            throw BuildError{delay.pos, "delay " + delay.text + " ms is not above 0"};
        }
        size_t i = 0;
        if (c.kind != K::MasterReq && c.kind != K::SlaveResp && c.kind != K::ConditionalChangeNad &&
            c.kind != K::FreeFormat) {
            c.name = t.at(i++).text;
        }
        if (c.kind == K::AssignFrameId || c.kind == K::UnassignFrameId) {
            c.frame = t.at(i++).text;
        }
        const auto [fewest, most] = numberCount(c.kind);
        // For example, AssignFrameIdRange [N, 0, 1, 2, 10] leaves a count of 3 and is refused with
        // "a frame index and no or four PIDs, not 3".
        const size_t count = t.size() - i;
        if (count < fewest || count > most || (c.kind == K::AssignFrameIdRange && count != 1 &&
                                               count != 5)) {
            throw BuildError{c.pos, "the command takes " +
                                        (c.kind == K::AssignFrameIdRange
                                             ? std::string("a frame index and no or four PIDs")
                                             : std::to_string(fewest) + " numbers") +
                                        ", not " + std::to_string(count)};
        }
        for (; i < t.size(); ++i) {
            c.bytes.push_back(unsigned(toInteger(t[i], 255, "byte")));
        }
        b.d.scheduleTables.back().commands.push_back(std::move(c));
    }
};

// ---- Encodings and representation ----
template <> struct Action<g::encoding_head> {
    static void apply0(Builder& b) {
        const Token t = b.take().at(0);
        b.d.encodings.push_back({t.text, t.pos, {}});
    }
};
template <> struct Action<g::logical_value> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        EncodingValue v;
        // A logical value is a single number, so min equals max. It may carry an optional text.
        v.min = v.max = toInteger(t.at(0), UINT64_MAX, "logical value");
        if (t.size() > 1) {
            v.text = t[1].text;
        }
        b.d.encodings.back().values.push_back(std::move(v));
    }
};
template <> struct Action<g::physical_value> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        EncodingValue v;
        v.kind = EncodingValue::Kind::Physical;
        v.min = toInteger(t.at(0), UINT64_MAX, "minimum");
        v.max = toInteger(t.at(1), UINT64_MAX, "maximum");
        // The range is checked before the scale and offset are read. For example, 10 to 5 is
        // refused at the minimum's token.
        if (v.min > v.max) {
            throw BuildError{t[0].pos, "the minimum " + t[0].text + " is above the maximum " +
                                           t[1].text};
        }
        v.scale = toReal(t.at(2), "scale");
        v.offset = toReal(t.at(3), "offset");
        if (t.size() > 4) {
            v.text = t[4].text;
        }
        b.d.encodings.back().values.push_back(std::move(v));
    }
};
template <> struct Action<g::bcd_value> {
    static void apply0(Builder& b) {
        b.d.encodings.back().values.push_back({EncodingValue::Kind::Bcd, 0, 0, 1, 0, {}});
    }
};
template <> struct Action<g::ascii_value> {
    static void apply0(Builder& b) {
        b.d.encodings.back().values.push_back({EncodingValue::Kind::Ascii, 0, 0, 1, 0, {}});
    }
};
template <> struct Action<g::representation_def> {
    static void apply0(Builder& b) {
        const std::vector<Token> t = b.take();
        for (size_t i = 1; i < t.size(); ++i) {
            // Maps each signal to the encoding named by the first token. A signal that is already
            // mapped, whether in this definition or an earlier one, is refused at its own token.
            if (!b.d.representation.emplace(t[i].text, t[0].text).second) {
                throw BuildError{t[i].pos, "signal " + t[i].text +
                                               " already has an encoding type"};
            }
        }
    }
};

// Errors name what was expected where the grammar could not go on.
template <typename Rule> struct Control : pegtl::normal<Rule> {
    // PEGTL calls raise when a rule that must match does not. A rule that declares a static
    // expected string gives the message "expected ...", and any other rule gives a generic
    // message.
    template <typename Input, typename... States>
    [[noreturn]] static void raise(const Input& in, States&&...) {
        if constexpr (requires { Rule::expected; }) {
            throw pegtl::parse_error(std::string("expected ") + Rule::expected, in);
        } else {
            throw pegtl::parse_error("unexpected text", in);
        }
    }
};

} // namespace

std::string ParseError::text() const {
    // Produces, for example, "12:5: speed 30 kbps is not 1 to 20 kbps".
    return std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " + message;
}

// error must point to a ParseError. It is written only when nullopt is returned. A Description is
// returned only after the grammar, every action's range check and checkDescription have all
// passed.
std::optional<Description> parseDescription(std::string_view text, ParseError* error) {
    Builder builder;
    try {
        pegtl::memory_input<> in(text.data(), text.size(), "ldf");
        if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
            const size_t lineStart = text.rfind('\n', nul);
            const size_t line = 1 + std::count(text.begin(), text.begin() + nul, '\n');
            *error = {{line, nul - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1},
                      "a NUL byte: this is not a text file"};
            return std::nullopt;
        }
        // The Builder is passed as state to every action and to Control.
        pegtl::parse<g::file, Action, Control>(in, builder);
    } catch (const pegtl::parse_error& e) {
        // The first recorded position is where the grammar stopped.
        const pegtl::position p = e.positions().front();
        *error = {{p.line, p.column}, std::string(e.message())};
        return std::nullopt;
    } catch (const BuildError& e) {
        *error = {e.pos, e.message};
        return std::nullopt;
    } catch (const std::out_of_range&) {
        // A definition the grammar let through with fewer values than its action reads: a
        // fault of ours, reported rather than crashing on a file.
        *error = {{1, 1}, "internal error: a definition with fewer values than expected"};
        return std::nullopt;
    }
    // Cross-references are checked only once the whole file is built, because a definition may
    // refer to something defined later in the file.
    if (auto fault = checkDescription(builder.d)) {
        *error = std::move(*fault);
        return std::nullopt;
    }
    return std::move(builder.d);
}

} // namespace vorn::ldf
