/*
 * Turns vorn-client's command line into a ClientOptions. scanOptions matches each argument against
 * kOptions and hands every option and its value to Parser::apply. apply converts and range-checks
 * the value, stores it in the options and records that the option was seen. After the scan,
 * checkCombination refuses sets of options that contradict each other or would do nothing, using
 * both the parsed values and the seen set. The first error stops parsing and leaves its message in
 * *error.
 */
#include "tools/ClientOptions.h"
#include "utils/OptionScanner.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>

namespace vorn {
namespace {

// Accepts decimal, or hexadecimal after a 0x or 0X prefix, and only when the whole text is one
// number that fits T. For example, "0x3F" gives 63, "64 " fails on the trailing space, and "300"
// fails for a uint8_t as out of range. The prefix counts only when a digit follows it, so "0x" is
// read as decimal and fails at the x. An empty text fails on begin != end.
template <typename T> bool parseNumber(const std::string& text, T* value) {
    int base = 10;
    const char* begin = text.data();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(begin, end, *value, base);
    return error == std::errc() && ptr == end && begin != end;
}

// A finite decimal number within [min, max]; from_chars alone would take "nan", "inf" and
// values that underflow to nonsense.
bool parseDecimal(const std::string& text, double min, double max, double* value) {
    // Empty text is refused as well, and both bounds are inclusive: with a min of 0.001, "0.001"
    // passes and "0.0009" fails.
    double parsed = 0;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || ptr != text.data() + text.size() || text.empty() ||
        !std::isfinite(parsed) || parsed < min || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

// ID=HEXBYTES, e.g. 0x21=0102A0FF
bool parseResponse(const std::string& text, TLinMsg* response) {
    // The text is split at the first '=', and text without one is refused.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    // The ID must be at most 63, and the data must be an even count of 2 to 16 hex digits, which
    // is 1 to 8 bytes.
    const std::string hex = text.substr(equals + 1);
    if (!parseNumber(text.substr(0, equals), &response->FrameId) || response->FrameId > 63 ||
        hex.empty() || hex.size() % 2 != 0 || hex.size() > 16) {
        return false;
    }
    // For 0x21=0102A0FF, the eight digits give Length 4 and the bytes 01, 02, A0 and FF. Each byte
    // is read from its own two-character window, so one bad digit fails the whole value.
    response->Length = static_cast<uint8_t>(hex.size() / 2);
    for (size_t i = 0; i < response->Length; ++i) {
        const char* begin = hex.data() + 2 * i;
        const auto [end, error] = std::from_chars(begin, begin + 2, response->Data[i], 16);
        if (error != std::errc() || end != begin + 2) {
            return false;
        }
    }
    return true;
}

// FROM-TO or a single ID, as a mask with a bit per frame ID.
bool parseIdRange(const std::string& text, uint64_t* mask) {
    // Without a dash, both ends are read from the whole text, so "5" is the range 5 to 5. The mask
    // keeps bits from to to: for 16-19, (1 << 20) - 1 sets bits 0 to 19, and the from part clears
    // the bits below 16. A to of 63 takes all ones, because shifting by 64 is undefined.
    const size_t dash = text.find('-');
    uint8_t from = 0;
    uint8_t to = 0;
    if (!parseNumber(text.substr(0, dash), &from) ||
        !parseNumber(dash == std::string::npos ? text.substr(0, dash) : text.substr(dash + 1),
                     &to) ||
        from > to || to > 63) {
        return false;
    }
    *mask = (to == 63 ? ~uint64_t{0} : (uint64_t{1} << (to + 1)) - 1) & ~((uint64_t{1} << from) - 1);
    return true;
}

// DEVNUM:TYPE:CHANNELS[:NAME[:IDNUMBER]]
bool parseDevice(const std::string& text, TLinDeviceConfig* device) {
    // The text is split at no more than four colons. Whatever follows the fourth colon stays
    // together as the last part, so there are 1 to 5 parts.
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 4) {
        const size_t colon = text.find(':', start);
        if (colon == std::string::npos) {
            break;
        }
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    // Fewer than three parts means DEVNUM, TYPE or CHANNELS is missing, so "1:2" fails.
    if (parts.size() < 3) {
        return false;
    }
    *device = TLinDeviceConfig{};
    if (!parseNumber(parts[0], &device->DeviceNumber) || !parseNumber(parts[1], &device->Type) ||
        !parseNumber(parts[2], &device->ChannelCount)) {
        return false;
    }
    if (parts.size() > 3) {
        // The name may itself contain colons only when no ID number follows.
        std::string name = parts[3];
        // A fifth part must be a number: "1:2:3:dev:7" sets IdNumber 7, while "1:2:3:dev:x" fails.
        if (parts.size() > 4 && !parseNumber(parts[4], &device->IdNumber)) {
            return false;
        }
        // The name must fit together with its terminating NUL, so it has at most sizeof Name - 1
        // characters. The memcpy copies that NUL too.
        if (name.size() >= sizeof device->Name) {
            return false;
        }
        std::memcpy(device->Name, name.c_str(), name.size() + 1);
    }
    return true;
}

// IFACE=HW[,IFACE=HW...]: interface names as can-utils allows them, each at most once.
bool parseReplayMap(const std::string& text,
                    std::vector<std::pair<std::string, THwHandle>>* map) {
    // Each comma-separated item is checked in turn. The loop runs once past the last comma, so an
    // empty text or a trailing comma gives an empty item, which has no '=' and fails.
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        comma = comma == std::string::npos ? text.size() : comma;
        const std::string item = text.substr(start, comma - start);
        const size_t equals = item.find('=');
        THwHandle hw = 0;
        // The name before '=' has 1 to 15 characters, and the handle after it must be at least 1.
        if (equals == std::string::npos || equals == 0 || equals > 15 ||
            !parseNumber(item.substr(equals + 1), &hw) || hw == 0) {
            return false;
        }
        const std::string name = item.substr(0, equals);
        for (const char c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
                return false;
            }
        }
        // The map is the options' own list, so a name from an earlier --replay-map counts as a
        // duplicate too.
        for (const auto& entry : *map) {
            if (entry.first == name) {
                return false;
            }
        }
        map->emplace_back(name, hw);
        start = comma + 1;
    }
    return !map->empty();
}

// Short options use their letter as their ID, and the long-only ones start at 256, so no long-only
// ID can equal a character.
enum OptionId {
    kHelp = 'h',
    kVersion = 'v',
    kSocket = 256,
    kName,
    kWindowHandle,
    kWindow,
    kConnect,
    kMaster,
    kSlave,
    kBitrate,
    kSendRate,
    kFrameId,
    kStatusFrames,
    kPrintFrames,
    kDuration,
    kPlug,
    kUnplug,
    kShort,
    kClear,
    kState,
    kRequest,
    kRespond,
    kJson,
    kRecord,
    kReplay,
    kReplayRate,
    kRemote,
    kTargetTime,
    kReplayMap,
    kSchedule,
    kFilter,
    kLdf,
    kScheduleTable,
    kNode,
};

// The fourth field is true for precisely the options that clientUsage shows with a value. The
// third field holds the short letter, or 0 where there is none.
const OptionRule kOptions[] = {
    {kHelp, "help", 'h', false},
    {kVersion, "version", 'v', false},
    {kSocket, "socket", 0, true},
    {kName, "name", 0, true},
    {kWindowHandle, "window-handle", 0, true},
    {kWindow, "window", 0, false},
    {kConnect, "connect", 0, true},
    {kMaster, "master", 0, false},
    {kSlave, "slave", 0, false},
    {kBitrate, "bitrate", 0, true},
    {kSendRate, "send-rate", 0, true},
    {kFrameId, "frame-id", 0, true},
    {kStatusFrames, "status-frames", 0, true},
    {kPrintFrames, "print-frames", 0, false},
    {kDuration, "duration", 0, true},
    {kPlug, "plug", 0, true},
    {kUnplug, "unplug", 0, true},
    {kShort, "short", 0, true},
    {kClear, "clear", 0, true},
    {kState, "state", 0, false},
    {kRequest, "request", 0, false},
    {kRespond, "respond", 0, true},
    {kJson, "json", 0, false},
    {kRecord, "record", 0, true},
    {kReplay, "replay", 0, true},
    {kReplayRate, "replay-rate", 0, true},
    {kRemote, "remote", 0, true},
    {kTargetTime, "target-time", 0, false},
    {kReplayMap, "replay-map", 0, true},
    {kSchedule, "schedule", 0, true},
    {kFilter, "filter", 0, true},
    {kLdf, "ldf", 0, true},
    {kScheduleTable, "schedule-table", 0, true},
    {kNode, "node", 0, true},
};

// Searches kOptions one rule at a time. An ID that is not in the table gives an empty name.
std::string optionName(int id) {
    for (const OptionRule& rule : kOptions) {
        if (rule.id == id) {
            return optionDisplayName(rule);
        }
    }
    return {};
}

// Options that only make sense for a client that stays connected.
bool isClientRoleOption(int id) {
    switch (id) {
    case kName:
    case kWindowHandle:
    case kWindow:
    case kConnect:
    case kMaster:
    case kSlave:
    case kBitrate:
    case kSendRate:
    case kFrameId:
    case kStatusFrames:
    case kPrintFrames:
    case kDuration:
    case kRequest:
    case kRespond:
    case kRecord:
    case kReplay:
    case kReplayRate:
    case kTargetTime:
    case kReplayMap:
    case kSchedule:
    case kFilter:
    case kLdf:
    case kScheduleTable:
    case kNode:
        return true;
    // The general options (--socket, --remote, --help, --version) and the control requests, --json
    // included, land here.
    default:
        return false;
    }
}

// Collects the options as apply is called for each, then checks them as a whole. Every failure
// writes its message through m_error and returns false, so the checks chain with || and &&.
class Parser {
public:
    explicit Parser(std::string* error) : m_error(error) {}

    // Applies one option; false (with the error set) when its value is unusable.
    bool apply(int id, const std::string& v) {
        // An option counts as seen even when its value is refused. A repeated option overwrites a
        // scalar field or appends to a list.
        m_seen.insert(id);
        switch (id) {
        case kHelp:
            m_options.showHelp = true;
            return true;
        case kVersion:
            m_options.showVersion = true;
            return true;
        case kSocket:
            m_options.socketPath = v;
            // bad and fail always return false, so "valid || bad(...)" is true only for a valid
            // value, and sets the message otherwise.
            return !v.empty() || bad(id, v, "a socket path");
        case kName:
            m_options.name = v;
            return true;
        case kWindowHandle:
            return parseNumber(v, &m_options.windowHandle) || bad(id, v, "a number");
        case kWindow:
            m_options.window = true;
            return true;
        case kConnect:
        case kShort:
        case kClear:
            return addHardware(id, v);
        case kMaster:
        case kSlave:
            return setMode(id == kMaster ? LinModeMaster : LinModeSlave);
        case kBitrate:
            // 0 passes here as a slave's automatic rate; checkCombination refuses it for a master.
            return (parseNumber(v, &m_options.bitRate) &&
                    (m_options.bitRate == 0 ||
                     (m_options.bitRate >= 1000 && m_options.bitRate <= 20000))) ||
                   bad(id, v, "a bit rate of 1000 to 20000, or 0 for automatic");
        case kSendRate:
            // The range check alone would let 0.001 through, so any rate above 0 must also reach
            // kMinSendRateHz. 0 stays as off.
            return parseDecimal(v, 0, kMaxSendRateHz, &m_options.sendRateHz) &&
                           (m_options.sendRateHz == 0 || m_options.sendRateHz >= kMinSendRateHz)
                       ? true
                       : bad(id, v, "0 (off) or a rate of 0.01 to 10000 per second");
        case kFrameId:
            return (parseNumber(v, &m_options.frameId) && m_options.frameId <= 63) ||
                   bad(id, v, "an ID of 0 to 63");
        case kStatusFrames:
            // Only the exact words on and off are taken, so "ON" or "1" is refused.
            if (v != "on" && v != "off") {
                return bad(id, v, "on or off");
            }
            m_options.statusFrames = v == "on";
            return true;
        case kPrintFrames:
            m_options.printFrames = true;
            return true;
        case kDuration:
            return parseDecimal(v, kMinDurationSeconds, kMaxDurationSeconds,
                                &m_options.durationSeconds) ||
                   bad(id, v, "seconds from 0.001 to 31622400");
        case kPlug: {
            TLinDeviceConfig device{};
            if (!parseDevice(v, &device)) {
                return bad(id, v, "DEV:TYPE:CHANNELS[:NAME[:IDNUMBER]]");
            }
            m_options.plug.push_back(device);
            return true;
        }
        case kUnplug: {
            int32_t number = 0;
            if (!parseNumber(v, &number)) {
                return bad(id, v, "a device number");
            }
            m_options.unplug.push_back(number);
            return true;
        }
        case kState:
            m_options.showState = true;
            return true;
        case kRemote: {
            std::string why;
            m_options.remote = RemoteBench::parse(v, &why);
            // RemoteBench::parse explains its own refusal, so its message is passed on unchanged
            // rather than wrapped by bad.
            return m_options.remote || fail(why);
        }
        case kRequest:
            m_options.request = true;
            return true;
        case kJson:
            m_options.json = true;
            return true;
        case kRecord:
            m_options.recordFile = v;
            return !v.empty() || bad(id, v, "a file name");
        case kReplay:
            m_options.replayFile = v;
            return !v.empty() || bad(id, v, "a file name");
        case kReplayRate:
            // 0 is refused here, so a replayRateHz above 0 later shows that the option was given.
            return parseDecimal(v, kMinSendRateHz, kMaxSendRateHz, &m_options.replayRateHz) ||
                   bad(id, v, "a rate of 0.01 to 10000 frames per second");
        case kTargetTime:
            m_options.recordTargetTime = true;
            return true;
        case kReplayMap:
            return parseReplayMap(v, &m_options.replayMap) ||
                   bad(id, v, "IFACE=HW[,IFACE=HW...], e.g. lin1=3,lin2=4");
        case kRespond: {
            TLinMsg response{};
            if (!parseResponse(v, &response)) {
                return bad(id, v, "ID=DATA, an ID of 0 to 63 and 1 to 8 bytes in hexadecimal");
            }
            m_options.responses.push_back(response);
            return true;
        }
        case kSchedule:
        case kFilter:
        case kLdf:
        case kScheduleTable:
        case kNode:
            return applyPlanOption(id, v);
        // Every ID in kOptions has a case above, so this is reached only for IDs outside the
        // table, and it sets no message.
        default:
            return false;
        }
    }

    // Refuses combinations that cannot all be carried out.
    bool checkCombination(int firstClientOption) {
        // firstClientOption is the first client option met on the command line, so the message
        // names something the user typed.
        if (firstClientOption != 0 && m_options.hasControlRequests()) {
            return fail(optionName(firstClientOption) +
                        " belongs to a client and cannot be combined with the control requests "
                        "(--plug, --unplug, --short, --clear, --state)");
        }
        if (m_options.remote && !m_options.socketPath.empty()) {
            return fail("--remote and --socket exclude each other");
        }
        if (m_options.window && m_options.windowHandle != 0) {
            return fail(usage::excludeEachOther("--window", "--window-handle"));
        }
        if (m_options.request && m_options.mode != LinModeMaster) {
            return fail("--request needs --master: only a master sends headers");
        }
        if (m_options.json && !m_options.showState) {
            return fail("--json goes with --state");
        }
        if (!m_options.replayFile.empty() && m_options.connect.empty()) {
            return fail("--replay needs a channel to send on (--connect)");
        }
        if (!m_options.replayFile.empty() && m_options.sendRateHz > 0) {
            return fail("--replay and --send-rate exclude each other");
        }
        if (m_options.replayRateHz > 0 && m_options.replayFile.empty()) {
            return fail("--replay-rate goes with --replay");
        }
        if (m_options.recordTargetTime && m_options.recordFile.empty()) {
            return fail("--target-time goes with --record");
        }
        if (!m_options.replayMap.empty() && m_options.replayFile.empty()) {
            return fail("--replay-map goes with --replay");
        }
        // The checks run in a fixed order, and the first one that fails supplies the message. The
        // plan checks and the do-nothing checks come last.
        if (m_options.mode == LinModeMaster && m_options.bitRate == 0) {
            return fail("a master needs a bit rate (--bitrate 0 is for a slave)");
        }
        return checkPlanCombination() && checkNothingAlone();
    }

    // Options that change nothing unless another one is given are refused, so a script that
    // forgot --connect learns it instead of waiting for frames that are never sent.
    bool checkNothingAlone() {
        if (m_options.connect.empty()) {
            // These options are tested by presence, not by value, so --send-rate 0 without
            // --connect is refused too.
            for (const int id : {kSendRate, kMaster, kSlave, kStatusFrames}) {
                if (m_seen.contains(id)) {
                    return fail(usage::needsOther(optionName(id), "--connect",
                                                  "it acts on the connected channels"));
                }
            }
        }
        if (m_seen.contains(kBitrate) && m_options.mode == LinModeNone) {
            return fail(usage::needsOther("--bitrate", "--master or --slave",
                                          "it is the bit rate they initialize with"));
        }
        // --frame-id matters only to something that sends: a send rate, --request, --respond or
        // --replay.
        if (m_seen.contains(kFrameId) && m_options.sendRateHz == 0 && !m_options.request &&
            !m_seen.contains(kRespond) && m_options.replayFile.empty()) {
            return fail(usage::needsOther("--frame-id", "--send-rate",
                                          "it is the ID of the frames sent"));
        }
        return true;
    }

    // --schedule, --filter, --ldf, --schedule-table, --node.
    bool applyPlanOption(int id, const std::string& v) {
        switch (id) {
        case kSchedule:
            m_options.scheduleFile = v;
            return !v.empty() || bad(id, v, "a file name");
        case kFilter: {
            uint64_t mask = 0;
            if (!parseIdRange(v, &mask)) {
                return bad(id, v, "FROM-TO or ID, frame IDs of 0 to 63 with FROM <= TO");
            }
            // Repeated --filter options add up: 1-3 and then 10 give bits 1, 2, 3 and 10. Without
            // any --filter, filterMask stays empty, and ChannelPlan::apply sets no filter.
            m_options.filterMask = m_options.filterMask.value_or(0) | mask;
            return true;
        }
        case kLdf:
            m_options.ldfFile = v;
            return !v.empty() || bad(id, v, "a file name");
        case kScheduleTable:
            m_options.scheduleTable = v;
            return !v.empty() || bad(id, v, "a schedule table's name");
        case kNode:
            m_options.ldfNode = v;
            return !v.empty() || bad(id, v, "a node's name");
        default:
            return false;
        }
    }

    bool checkPlanCombination() {
        const ClientOptions& o = m_options;
        const bool fromFile = !o.scheduleFile.empty();
        const bool fromTable = !o.scheduleTable.empty();
        // A schedule comes from a file or from the LDF's table, never both. Only a master that
        // sends nothing else may run one.
        if (fromFile && fromTable) {
            return fail(usage::excludeEachOther("--schedule", "--schedule-table"));
        }
        if (fromFile || fromTable) {
            const std::string option = fromFile ? "--schedule" : "--schedule-table";
            if (o.mode != LinModeMaster) {
                return fail(usage::needsOther(option, "--master", "only a master runs a schedule"));
            }
            for (const int other : {kSendRate, kRequest, kReplay}) {
                if (m_seen.contains(other)) {
                    return fail(usage::excludeEachOther(option, optionName(other)));
                }
            }
        }
        // --schedule-table and --node name things inside the LDF. An LDF is refused unless one of
        // them or --print-frames uses it.
        if (o.ldfFile.empty()) {
            for (const int id : {kScheduleTable, kNode}) {
                if (m_seen.contains(id)) {
                    return fail(usage::needsOther(optionName(id), "--ldf",
                                                  "it names something in that file"));
                }
            }
        } else if (!fromTable && o.ldfNode.empty() && !o.printFrames) {
            return fail(usage::needsOther("--ldf", "--schedule-table, --node or --print-frames",
                                          "they are what the file is used for"));
        }
        if (o.connect.empty()) {
            for (const int id : {kSchedule, kFilter, kScheduleTable, kNode}) {
                if (m_seen.contains(id)) {
                    return fail(usage::needsOther(optionName(id), "--connect",
                                                  "it acts on the connected channels"));
                }
            }
        }
        return true;
    }

    // Returns the parsed options by reference; parseClientOptions copies them out.
    ClientOptions& options() { return m_options; }
    bool fail(const std::string& message) {
        *m_error = message;
        return false;
    }

private:
    // Builds the invalid-value message from the option's display name, the value as given and the
    // expected form.
    bool bad(int id, const std::string& v, const char* expected) {
        return fail(usage::invalidValue(optionName(id), v, expected));
    }

    bool addHardware(int id, const std::string& v) {
        // Handle 0 is refused. The same parsing serves --connect, --short and --clear, and the ID
        // picks which list the handle joins.
        THwHandle hw = 0;
        if (!parseNumber(v, &hw) || hw == 0) {
            return bad(id, v, "a hardware handle of 1 or more");
        }
        (id == kConnect ? m_options.connect
         : id == kShort ? m_options.shortBus
                        : m_options.clearBus)
            .push_back(hw);
        return true;
    }

    bool setMode(uint8_t mode) {
        // Repeating the same mode is accepted. Only a switch between master and slave fails, at
        // the second of the two.
        if (m_options.mode != LinModeNone && m_options.mode != mode) {
            return fail(usage::excludeEachOther("--master", "--slave"));
        }
        m_options.mode = mode;
        return true;
    }

    ClientOptions m_options;
    // IDs of every applied option. The checks use them where the stored value alone cannot show
    // that an option was given.
    std::set<int> m_seen;
    // Not owned; it points at the caller's error string for the parser's whole life.
    std::string* m_error;
};

} // namespace

// The ranges stated here match the checks in Parser::apply, for example a bit rate of 1000 to
// 20000, or 0.
std::string clientUsage() {
    return "Usage: vorn-client [--socket PATH | --remote [USER@]HOST[:SOCKET]]\n"
           "                   [client options] | [control requests]\n"
           "\n"
           "As a LIN client:\n"
           "  --name NAME            client name (default vorn-client)\n"
           "  --window-handle N      window handle to register with\n"
           "  --window               open a small X11 window and register its id; closing it\n"
           "                         ends the client\n"
           "  --connect HW           connect to hardware handle HW (repeatable)\n"
           "  --master | --slave     initialize the connected channels in that mode\n"
           "  --bitrate N            bit rate for --master/--slave, 1000..20000 (default 19200;\n"
           "                         0 = automatic, slave only)\n"
           "  --send-rate HZ         send a frame this often on every connected channel\n"
           "                         (0.01..10000; 0 = do not send)\n"
           "  --frame-id ID          ID of the frames sent (0..63, default 16)\n"
           "  --request              send headers only (master): a slave's response answers\n"
           "  --respond ID=DATA      answer the header of ID with DATA (1 to 8 bytes in\n"
           "                         hexadecimal, e.g. 0x21=0102A0FF); may be repeated\n"
           "  --status-frames on|off receive status frames: bus-state changes and bus errors\n"
           "  --print-frames         print every received message instead of a count per second\n"
           "  --duration SECONDS     stop after this time (0.001..31622400)\n"
           "  --record FILE          write every received frame and status message to FILE\n"
           "                         (a can-utils log, see vorn-client(1)), wall-clock time\n"
           "  --target-time          stamp the recording with the channels' target time\n"
           "  --replay FILE          send the frames of a recorded log with their spacing,\n"
           "                         each interface linN on hardware N, then exit\n"
           "  --replay-map IFACE=HW[,IFACE=HW...]\n"
           "                         replay these interfaces on other channels (lin1=3,lin2=4)\n"
           "  --replay-rate HZ       replay at this many frames per second instead\n"
           "  --schedule FILE        run the slots of FILE as the master's schedule (format in\n"
           "                         vorn-client(1): ID LENGTH DATA|request DELAY-MS CHECKSUM)\n"
           "  --filter FROM-TO       receive only frame IDs FROM to TO (or one ID); repeatable\n"
           "  --ldf FILE             a LIN description file (LDF 2.0 to 2.2A)\n"
           "  --schedule-table NAME  run that schedule table of the LDF (master)\n"
           "  --node NAME            answer the frames the LDF's node NAME publishes\n"
           "                         (--print-frames with --ldf prints frames as signals)\n"
           "\n"
           "Control requests (performed, then the program exits):\n"
           "  --plug DEV:TYPE:CHANNELS[:NAME[:IDNUMBER]]   plug a simulated device\n"
           "  --unplug DEV           unplug device number DEV\n"
           "  --short HW | --clear HW  short the bus of HW / clear the short\n"
           "  --state                print hardware channels and clients\n"
           "  --state --json         the same as one JSON document (schema in vorn-client(1))\n"
           "\n"
           "General:\n"
           "  --socket PATH          the manager's socket (default: $VORN_MANAGER_SOCKET, else\n"
           "                         $XDG_RUNTIME_DIR/vorn-manager.sock, else the system\n"
           "                         manager's /run/vorn-manager/vorn-manager.sock)\n"
           "  --remote [USER@]HOST[:SOCKET]\n"
           "                         the manager on another machine, through ssh (your keys\n"
           "                         and agent; nothing is asked): SOCKET, else the one the\n"
           "                         manager there uses for USER; a port goes in\n"
           "                         ~/.ssh/config (Host bench-3 / Port 2222), not here\n"
           "  -h, --help             show this help and exit\n"
           "  -v, --version          show the program's version and exit\n"
           "\n"
           "Options take their value as --opt VALUE or --opt=VALUE. Exit status: 0 on success,\n"
           "1 when a request fails or the manager is not running, 2 on a usage error; a running\n"
           "client ends with 3 when it loses the manager, 4 when the manager removes it and 5\n"
           "when every channel it uses is unplugged.\n";
}

std::optional<ClientOptions> parseClientOptions(const std::vector<std::string>& args,
                                                std::string* error) {
    Parser parser(error);
    int firstClientOption = 0;
    // The lambda notes the first client-role option before applying each one. It ignores its
    // string pointer, since the parser already reports through error.
    const auto apply = [&](int id, const std::string& value, std::string*) {
        if (isClientRoleOption(id) && firstClientOption == 0) {
            firstClientOption = id;
        }
        return parser.apply(id, value);
    };
    // Scanning stops at the first refused option. The combination checks run only after every
    // option has been applied, so they see the final values.
    if (!scanOptions(kOptions, args, apply, error) ||
        !parser.checkCombination(firstClientOption)) {
        return std::nullopt;
    }
    return parser.options();
}

} // namespace vorn
