// vorn-lin-node: a LIN node on the far side of a pseudo-terminal.
#include "tools/LinNode.h"
#include "utils/OptionScanner.h"
#include "utils/ProgramVersion.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The text printed by --help; usage errors go to standard error through usageError instead.
const char* const kUsage =
    "Usage: vorn-lin-node --link PATH [--respond ID=DATA]... [--classic ID]... [--late-ms N]\n"
    "                     [--latency-ms N] [--no-timing] [--report-header-times]\n"
    "       vorn-lin-node --help | --version\n"
    "\n"
    "Opens a pseudo-terminal and links PATH to its port for vorn-manager (backend = serial,\n"
    "port = PATH). Echoes every byte like a LIN transceiver, checks the headers and frames the\n"
    "manager sends and answers headers of the IDs given with --respond (DATA: 1 to 8 bytes in\n"
    "hexadecimal). Checksums are enhanced except for IDs given with --classic and 60, 61.\n"
    "Each byte holds the wire for 10 bit times at the rate the port is set to (a break, the\n"
    "0x00 that begins a header, 14) and comes back --latency-ms later (an adapter's latency);\n"
    "--no-timing gives every byte back at once. --report-header-times prints how long each\n"
    "header of the manager held the wire.\n"
    "\n"
    "Commands on standard input, one per line:\n"
    "  fault none|checksum|silent|late|echo|short   how the node misbehaves from now on\n"
    "  header ID | parity ID | publish ID DATA | sleep | wake | garbage\n"
    "                                               send on the bus as a master would\n"
    "  raw DATA                                     send bytes as they stand (00 first: a break)\n"
    "  hiccup MS                                    pass nothing back for MS ms, then all\n"
    "  respond ID DATA | forget ID                  change the response table\n"
    "  hangup | replug                              close the port (as an unplugged adapter)\n"
    "                                               and open a new one under the same link\n"
    "  quit\n";

// Reads a --respond value of the form "ID=DATA": ID in decimal or after a lowercase 0x in
// hexadecimal, 0 to 63, then 2 to 16 hexadecimal digits, an even count, giving 1 to 8 bytes. For
// example "0x21=A1B2" gives ID 33 and the bytes 0xA1, 0xB2, while "5=ABC" fails on the odd count.
bool parseResponse(const std::string& text, uint8_t* id, std::vector<uint8_t>* data) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    unsigned value = 0;
    const std::string idText = text.substr(0, equals);
    const bool isHex = idText.rfind("0x", 0) == 0;
    // The whole ID text must be consumed, so "12x" fails, and so does an empty ID before the
    // equals sign; a bare "0x" leaves nothing to convert and fails as well.
    const auto [end, error] = std::from_chars(idText.data() + (isHex ? 2 : 0),
                                              idText.data() + idText.size(), value, isHex ? 16 : 10);
    const std::string hex = text.substr(equals + 1);
    if (error != std::errc() || end != idText.data() + idText.size() || value > 63 ||
        hex.empty() || hex.size() % 2 || hex.size() > 16) {
        return false;
    }
    *id = uint8_t(value);
    data->clear();
    // Each pair of characters is converted in turn and appended, so the bytes keep the order they
    // have on the line.
    for (size_t i = 0; i < hex.size(); i += 2) {
        uint8_t byte = 0;
        if (std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16).ec != std::errc()) {
            return false;
        }
        data->push_back(byte);
    }
    return true;
}

// Prints the shared usage-error text for this program on standard error and returns the usage exit
// status, so main can return its result directly.
int usageError(const std::string& message) {
    std::fputs(vorn::usageErrorText("vorn-lin-node", message).c_str(), stderr);
    return vorn::kUsageErrorExit;
}

// A number written in decimal or, after 0x, in hexadecimal, within [0, max].
bool parseNumber(const std::string& text, int max, int* value) {
    const bool isHex = text.rfind("0x", 0) == 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + (isHex ? 2 : 0), end, *value,
                                               isHex ? 16 : 10);
    // A minus sign parses for an int, so "-1" converts and is then refused by the lower bound; any
    // trailing characters are refused by the stop check.
    return error == std::errc() && stop == end && *value >= 0 && *value <= max;
}

} // namespace

// Options are applied in the order given: each --respond and --classic adds to a list, while a
// repeated --link, --late-ms or --latency-ms keeps its last value.
int main(int argc, char** argv) {
    enum { kHelp, kVersion, kLink, kRespond, kClassic, kLateMs, kLatencyMs, kNoTiming,
           kReportHeaderTimes };
    static const vorn::OptionRule rules[] = {
        {kHelp, "help", 'h', false},       {kVersion, "version", 'v', false},
        {kLink, "link", 0, true},          {kRespond, "respond", 0, true},
        {kClassic, "classic", 0, true},    {kLateMs, "late-ms", 0, true},
        {kLatencyMs, "latency-ms", 0, true}, {kNoTiming, "no-timing", 0, false},
        {kReportHeaderTimes, "report-header-times", 0, false},
    };
    vorn::LinNode::Options options;
    bool help = false, version = false;
    const auto apply = [&](int id, const std::string& value, std::string* error) {
        int number = 0;
        switch (id) {
        case kHelp:
            help = true;
            return true;
        case kVersion:
            version = true;
            return true;
        case kLink:
            options.link = value;
            return true;
        case kRespond: {
            uint8_t responseId = 0;
            std::vector<uint8_t> data;
            if (!parseResponse(value, &responseId, &data)) {
                *error = vorn::usage::invalidValue("--respond", value, "ID=DATA");
                return false;
            }
            options.responses.emplace_back(responseId, data);
            return true;
        }
        case kClassic:
            if (!parseNumber(value, 63, &number)) {
                *error = vorn::usage::invalidValue("--classic", value, "a frame ID 0 to 63");
                return false;
            }
            options.classicIds.push_back(uint8_t(number));
            return true;
        case kLatencyMs:
            if (!parseNumber(value, 10000, &number)) {
                *error = vorn::usage::invalidValue("--latency-ms", value, "0 to 10000");
                return false;
            }
            // Stored in microseconds: the largest value, 10000 ms, becomes 10,000,000, well within
            // an int.
            options.latencyUs = number * 1000;
            return true;
        case kNoTiming:
            options.timed = false;
            return true;
        case kReportHeaderTimes:
            options.reportHeaderTimes = true;
            return true;
        // Only kLateMs arrives here, since every other ID in rules has a case of its own.
        default:
            if (!parseNumber(value, 60000, &number)) {
                *error = vorn::usage::invalidValue("--late-ms", value, "0 to 60000");
                return false;
            }
            options.lateMs = number;
            return true;
        }
    };
    std::string error;
    if (!vorn::scanOptions(rules, std::vector<std::string>(argv + 1, argv + argc), apply,
                           &error)) {
        return usageError(error);
    }
    // Help and version are handled before the --link check, so neither needs a link; help wins
    // when both are given.
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::fputs(ProgramVersionText("vorn-lin-node").c_str(), stdout);
        return 0;
    }
    if (options.link.empty()) {
        return usageError("--link is required");
    }
    // With SIGPIPE ignored, writing to a closed pseudo-terminal or to a closed standard output
    // returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The node lives only for this call, and the value run returns becomes the exit status.
    return vorn::LinNode(options).run();
}
