// The grammar of LIN description files as PEGTL rules. Only LdfParser.cpp includes it: the
// rules that capture a value (names, numbers, texts) have actions there, every other rule
// only shapes the text. A rule that must follow once its section or definition has started
// carries `expected`, the words of the error when it does not.
#pragma once

#include <tao/pegtl.hpp>

namespace vorn::ldf::grammar {

using namespace tao::pegtl;

// ---- Blanks and comments ----
struct block_comment_end : string<'*', '/'> {};
struct comment_body : until<block_comment_end> {
    static constexpr const char* expected = "the end of the comment (*/)";
};
struct block_comment : seq<string<'/', '*'>, must<comment_body>> {};
// Runs to the end of the line or of the file, so a last line without a newline still ends the
// comment.
struct line_comment : seq<two<'/'>, until<eolf>> {};
// Comments count as blanks, so they may stand anywhere sp is allowed, which is after every token.
struct blank : sor<one<' ', '\t', '\r', '\n', '\f', '\v'>, line_comment, block_comment> {};
// Zero or more blanks, so adjacent tokens may also touch.
struct sp : star<blank> {};

// Every token rule swallows the blanks after it, so rules are written as plain sequences and only
// the file rule skips blanks before the first token. expected quotes the character, e.g. "';'".
template <char C> struct punct : seq<one<C>, sp> {
    static constexpr char expected[] = {'\'', C, '\'', 0};
};
using semi = punct<';'>;
using comma = punct<','>;
using colon = punct<':'>;
using equals = punct<'='>;
using lbrace = punct<'{'>;
using rbrace = punct<'}'>;

// A keyword: the word, not the start of a longer name.
template <char... C> struct kw : seq<string<C...>, not_at<identifier_other>, sp> {
    // not_at<identifier_other> stops "ms" from matching the start of a name such as "msg".
    // expected quotes the word, e.g. "\"delay\"".
    static constexpr char expected[] = {'"', C..., '"', 0};
};
// Expands a string literal into kw's character pack, so VORN_LDF_KW("ms") is kw<'m', 's'>.
#define VORN_LDF_KW(x) TAO_PEGTL_INTERNAL_STRING(::vorn::ldf::grammar::kw, x)

// The definitions of a section or a block up to its closing brace; once one has started it
// must be whole.
template <typename Definition> struct block : until<rbrace, must<Definition>> {};

// ---- Values ----
struct name_token : identifier {};
// An identifier: a letter or underscore, then letters, digits or underscores. A name therefore
// cannot start with a digit, which the other rules rely on.
struct name : seq<name_token, sp> {
    static constexpr const char* expected = "a name";
};
struct hex_digits : seq<one<'0'>, one<'x', 'X'>, plus<xdigit>> {};
// hex_digits is tried first: otherwise plus<digit> would take the "0" of "0x1F" and the not_at
// would then fail the whole integer. The not_at rejects "12ab" and "1.5" rather than reading "12"
// or "1" and leaving the rest behind.
struct integer_token : seq<sor<hex_digits, plus<digit>>, not_at<sor<identifier_other, one<'.'>>>> {};
struct integer : seq<integer_token, sp> {
    static constexpr const char* expected = "an integer";
};
// Accepts "19.2", "-5", "10." and "1e3", and hex as well. ".5" is rejected because a digit must
// come first.
struct real_token
    : seq<sor<hex_digits,
              seq<opt<one<'+', '-'>>, plus<digit>, opt<one<'.'>, star<digit>>,
                  opt<one<'e', 'E'>, opt<one<'+', '-'>>, plus<digit>>>>,
          not_at<sor<identifier_other, one<'.'>>>> {};
struct real : seq<real_token, sp> {
    static constexpr const char* expected = "a number";
};
struct text_end : one<'"'> {
    static constexpr const char* expected = "the closing '\"' of the text";
};
// A text cannot cross a line and has no escapes, so the first '"' closes it. Once the opening
// quote is read, the closing one is required.
struct text_token : seq<one<'"'>, must<star<not_one<'"', '\n', '\r'>>, text_end>> {};
struct text : seq<text_token, sp> {
    static constexpr const char* expected = "a text in double quotes";
};
struct ms : VORN_LDF_KW("ms") {};
// list needs at least one item, so wherever these lists appear, an empty one fails.
struct name_list : list<name, comma> {};
struct integer_list : list<integer, comma> {};

// ---- Header ----
struct protocol_version : if_must<VORN_LDF_KW("LIN_protocol_version"), equals, text, semi> {
    // Header rules quote the whole statement for when file's must meets something other than their
    // keyword. A wrong token after the keyword is reported by that token's own rule, since if_must
    // requires it.
    static constexpr const char* expected = "\"LIN_protocol_version = \"2.x\";\"";
};
struct language_version : if_must<VORN_LDF_KW("LIN_language_version"), equals, text, semi> {
    static constexpr const char* expected = "\"LIN_language_version = \"2.x\";\"";
};
// A real such as 19.2, then the word kbps.
struct speed : if_must<VORN_LDF_KW("LIN_speed"), equals, real, VORN_LDF_KW("kbps"), semi> {
    static constexpr const char* expected = "\"LIN_speed = ... kbps;\"";
};
// Optional: file wraps it in opt.
struct channel_name : if_must<VORN_LDF_KW("Channel_name"), equals, text, semi> {};
struct header : if_must<VORN_LDF_KW("LIN_description_file"), semi> {
    static constexpr const char* expected = "\"LIN_description_file;\" at the start of the file";
};

// ---- Nodes ----
struct master_def : if_must<VORN_LDF_KW("Master"), colon, name, comma, real, ms, comma, real, ms,
                            opt<comma, integer, VORN_LDF_KW("bits"), comma, real, punct<'%'>>,
                            semi> {};
// At least one slave name.
struct slaves_def : if_must<VORN_LDF_KW("Slaves"), colon, name_list, semi> {};
// Master and Slaves are each optional, but when both appear Master comes first.
struct nodes_section : if_must<VORN_LDF_KW("Nodes"), lbrace, opt<master_def>, opt<slaves_def>,
                               rbrace> {};

// ---- Node composition ----
struct composite_def : if_must<name, lbrace, name_list, rbrace, opt<semi>> {
    static constexpr const char* expected = "a composite node's name and '{', or '}'";
};
struct configuration_head : if_must<VORN_LDF_KW("configuration"), name> {};
struct configuration_def : if_must<configuration_head, lbrace, block<composite_def>> {
    static constexpr const char* expected = "\"configuration\" or '}'";
};
struct composition_section
    : if_must<VORN_LDF_KW("Node_composition"), lbrace, block<configuration_def>> {};

// ---- Signals ----
struct array_open : punct<'{'> {};
struct array_close : punct<'}'> {};
// An integer is tried first. A '{' starts a byte array whose values and closing brace are then
// required.
struct init_value : sor<integer, if_must<array_open, integer_list, array_close>> {
    static constexpr const char* expected = "an init value: an integer or {bytes}";
};
// Size in bits, init value, then one name list holding publisher and subscribers together, with at
// least one name.
struct signal_def : if_must<name, colon, integer, comma, init_value, comma, name_list, semi> {
    static constexpr const char* expected = "a signal definition or '}'";
};
struct signals_section : if_must<VORN_LDF_KW("Signals"), lbrace, block<signal_def>> {};
// Like signal_def but with no node names.
struct diagnostic_signal_def : if_must<name, colon, integer, comma, init_value, semi> {
    static constexpr const char* expected = "a diagnostic signal definition or '}'";
};
struct diagnostic_signals_section
    : if_must<VORN_LDF_KW("Diagnostic_signals"), lbrace, block<diagnostic_signal_def>> {};

// ---- Frames ----
struct frame_signal : if_must<name, comma, integer, semi> {
    static constexpr const char* expected = "a signal's name and offset, or '}'";
};
// Name, ID, publisher and length in bytes, in that order.
struct frame_head : if_must<name, colon, integer, comma, name, comma, integer> {};
struct frame_def : if_must<frame_head, lbrace, block<frame_signal>> {
    static constexpr const char* expected = "a frame definition or '}'";
};
struct frames_section : if_must<VORN_LDF_KW("Frames"), lbrace, block<frame_def>> {};

struct sporadic_def : if_must<name, colon, name_list, semi> {
    static constexpr const char* expected = "a sporadic frame definition or '}'";
};
struct sporadic_section
    : if_must<VORN_LDF_KW("Sporadic_frames"), lbrace, block<sporadic_def>> {};

// LDF 2.1 names the collision-resolving table before the ID; 2.0 has none.
struct event_triggered_def
    : if_must<name, colon, opt<name, comma>, integer, comma, name_list, semi> {
    // Because a name cannot start with a digit, on a 2.0 file opt<name, comma> fails at the ID and
    // backs off, and the integer is read as the ID.
    static constexpr const char* expected = "an event-triggered frame definition or '}'";
};
struct event_triggered_section : if_must<VORN_LDF_KW("Event_triggered_frames"), lbrace,
                                         block<event_triggered_def>> {};

// Only a name and an ID; no publisher or length is written.
struct diagnostic_frame_head : if_must<name, colon, integer> {};
struct diagnostic_frame_def : if_must<diagnostic_frame_head, lbrace, block<frame_signal>> {
    static constexpr const char* expected = "MasterReq or SlaveResp and its ID, or '}'";
};
struct diagnostic_frames_section
    : if_must<VORN_LDF_KW("Diagnostic_frames"), lbrace, block<diagnostic_frame_def>> {};

// Name and size in bits.
struct group_head : if_must<name, colon, integer> {};
struct group_def : if_must<group_head, lbrace, block<frame_signal>> {
    static constexpr const char* expected = "a signal group definition or '}'";
};
struct signal_groups_section
    : if_must<VORN_LDF_KW("Signal_groups"), lbrace, block<group_def>> {};

// The ID list is optional, so the section may be empty braces.
struct dynamic_frames_section
    : if_must<VORN_LDF_KW("Dynamic_frames"), lbrace, opt<integer_list, semi>, rbrace> {};

// ---- Node attributes ----
struct attr_protocol : if_must<VORN_LDF_KW("LIN_protocol"), equals, text, semi> {};
struct attr_configured_nad : if_must<VORN_LDF_KW("configured_NAD"), equals, integer, semi> {};
struct attr_initial_nad : if_must<VORN_LDF_KW("initial_NAD"), equals, integer, semi> {};
// Any non-empty list of integers is accepted here.
struct attr_product_id : if_must<VORN_LDF_KW("product_id"), equals, integer_list, semi> {};
struct attr_response_error : if_must<VORN_LDF_KW("response_error"), equals, name, semi> {};
struct attr_fault_state_signals
    : if_must<VORN_LDF_KW("fault_state_signals"), equals, name_list, semi> {};
struct attr_p2_min : if_must<VORN_LDF_KW("P2_min"), equals, real, ms, semi> {};
struct attr_st_min : if_must<VORN_LDF_KW("ST_min"), equals, real, ms, semi> {};
struct attr_n_as_timeout : if_must<VORN_LDF_KW("N_As_timeout"), equals, real, ms, semi> {};
struct attr_n_cr_timeout : if_must<VORN_LDF_KW("N_Cr_timeout"), equals, real, ms, semi> {};
// The optional "= integer" is the frame's message ID.
struct configurable_frame : if_must<name, opt<equals, integer>, semi> {
    static constexpr const char* expected = "a frame's name or '}'";
};
struct attr_configurable_frames : if_must<VORN_LDF_KW("configurable_frames"), lbrace,
                                          block<configurable_frame>> {};
// Each alternative is an if_must: once its keyword matches, the rest of the statement is required.
// When none matches, block's must reports this expected text.
struct node_attribute
    : sor<attr_protocol, attr_configured_nad, attr_initial_nad, attr_product_id,
          attr_response_error, attr_fault_state_signals, attr_p2_min, attr_st_min,
          attr_n_as_timeout, attr_n_cr_timeout, attr_configurable_frames> {
    static constexpr const char* expected =
        "a node attribute (LIN_protocol, configured_NAD, initial_NAD, product_id, "
        "response_error, fault_state_signals, P2_min, ST_min, N_As_timeout, N_Cr_timeout, "
        "configurable_frames) or '}'";
};
struct node_attributes_head : if_must<name, lbrace> {
    static constexpr const char* expected = "a node's name and '{', or '}'";
};
struct node_attributes_def : if_must<node_attributes_head, block<node_attribute>> {
    static constexpr const char* expected = "a node's name and '{', or '}'";
};
struct node_attributes_section
    : if_must<VORN_LDF_KW("Node_attributes"), lbrace, block<node_attributes_def>> {};

// ---- Schedule tables ----
struct cmd_master_req : VORN_LDF_KW("MasterReq") {};
struct cmd_slave_resp : VORN_LDF_KW("SlaveResp") {};
// Commands put their operands in braces. Each command fixes which operands are names and which are
// integers.
struct cmd_assign_nad : if_must<VORN_LDF_KW("AssignNAD"), lbrace, name, rbrace> {};
struct cmd_conditional_change_nad
    : if_must<VORN_LDF_KW("ConditionalChangeNAD"), lbrace, integer_list, rbrace> {};
struct cmd_data_dump : if_must<VORN_LDF_KW("DataDump"), lbrace, name, comma, integer_list, rbrace> {};
struct cmd_save_configuration
    : if_must<VORN_LDF_KW("SaveConfiguration"), lbrace, name, rbrace> {};
struct cmd_assign_frame_id_range
    : if_must<VORN_LDF_KW("AssignFrameIdRange"), lbrace, name, comma, integer_list, rbrace> {};
struct cmd_free_format : if_must<VORN_LDF_KW("FreeFormat"), lbrace, integer_list, rbrace> {};
struct cmd_assign_frame_id
    : if_must<VORN_LDF_KW("AssignFrameId"), lbrace, name, comma, name, rbrace> {};
struct cmd_unassign_frame_id
    : if_must<VORN_LDF_KW("UnassignFrameId"), lbrace, name, comma, name, rbrace> {};
// Must stay last in schedule_command. Command words such as MasterReq are identifiers too, so a
// plain name tried earlier would read them as frame names. kw's not_at keeps a name like
// "MasterReqX" a frame.
struct cmd_frame : name {};
struct schedule_command
    : sor<cmd_master_req, cmd_slave_resp, cmd_assign_nad, cmd_conditional_change_nad,
          cmd_data_dump, cmd_save_configuration, cmd_assign_frame_id_range, cmd_free_format,
          cmd_assign_frame_id, cmd_unassign_frame_id, cmd_frame> {
    static constexpr const char* expected = "a frame or a command of the schedule, or '}'";
};
// Every entry ends with delay, a real and ms, e.g. "Frame1 delay 10 ms;".
struct schedule_entry : if_must<schedule_command, VORN_LDF_KW("delay"), real, ms, semi> {
    static constexpr const char* expected = "a frame or a command of the schedule, or '}'";
};
struct schedule_head : if_must<name, lbrace> {
    static constexpr const char* expected = "a schedule table's name and '{', or '}'";
};
struct schedule_table : if_must<schedule_head, block<schedule_entry>> {
    static constexpr const char* expected = "a schedule table's name and '{', or '}'";
};
struct schedule_tables_section
    : if_must<VORN_LDF_KW("Schedule_tables"), lbrace, block<schedule_table>> {};

// ---- Signal encoding and representation ----
struct logical_value : if_must<VORN_LDF_KW("logical_value"), comma, integer, opt<comma, text>,
                               semi> {};
// Min and max as integers, scale and offset as reals, then an optional unit text.
struct physical_value : if_must<VORN_LDF_KW("physical_value"), comma, integer, comma, integer,
                                comma, real, comma, real, opt<comma, text>, semi> {};
// BCD and ASCII entries take no operands.
struct bcd_value : if_must<VORN_LDF_KW("bcd_value"), semi> {};
struct ascii_value : if_must<VORN_LDF_KW("ascii_value"), semi> {};
struct encoding_value : sor<logical_value, physical_value, bcd_value, ascii_value> {
    static constexpr const char* expected =
        "logical_value, physical_value, bcd_value, ascii_value or '}'";
};
struct encoding_head : if_must<name, lbrace> {
    static constexpr const char* expected = "an encoding type's name and '{', or '}'";
};
struct encoding_def : if_must<encoding_head, block<encoding_value>> {
    static constexpr const char* expected = "an encoding type's name and '{', or '}'";
};
struct encoding_types_section
    : if_must<VORN_LDF_KW("Signal_encoding_types"), lbrace, block<encoding_def>> {};
// An encoding's name, then the signals that use it.
struct representation_def : if_must<name, colon, name_list, semi> {
    static constexpr const char* expected = "an encoding type's name, ':' and its signals, or '}'";
};
struct representation_section : if_must<VORN_LDF_KW("Signal_representation"), lbrace,
                                        block<representation_def>> {};

// ---- The file ----
struct section
    : sor<nodes_section, composition_section, signals_section, diagnostic_signals_section,
          frames_section, sporadic_section, event_triggered_section, diagnostic_frames_section,
          signal_groups_section, dynamic_frames_section, node_attributes_section,
          schedule_tables_section, encoding_types_section, representation_section> {
    static constexpr const char* expected =
        "a section (Nodes, Node_composition, Signals, Diagnostic_signals, Frames, "
        "Sporadic_frames, Event_triggered_frames, Diagnostic_frames, Node_attributes, "
        "Schedule_tables, Signal_groups, Dynamic_frames, Signal_encoding_types, "
        "Signal_representation) or the end of the file";
};
// Blanks may precede the header, and the four header statements must come in this order. Sections
// then follow in any order and any number of times until the end of the file. Text that starts no
// section raises section's expected.
struct file : seq<sp, must<header, protocol_version, language_version, speed>, opt<channel_name>,
                  until<eof, must<section>>> {};

} // namespace vorn::ldf::grammar
