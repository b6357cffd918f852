// vorn-lin-node: a LIN node on the far side of a pseudo-terminal.
#include "tools/LinNode.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kUsage =
    "Usage: vorn-lin-node --link PATH [--respond ID=DATA]... [--classic ID]... [--late-ms N]\n"
    "                     [--latency-ms N] [--no-timing] [--report-header-times]\n"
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

bool parseResponse(const std::string& text, uint8_t* id, std::vector<uint8_t>* data) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    unsigned value = 0;
    const std::string idText = text.substr(0, equals);
    const bool isHex = idText.rfind("0x", 0) == 0;
    const auto [end, error] = std::from_chars(idText.data() + (isHex ? 2 : 0),
                                              idText.data() + idText.size(), value, isHex ? 16 : 10);
    const std::string hex = text.substr(equals + 1);
    if (error != std::errc() || end != idText.data() + idText.size() || value > 63 ||
        hex.empty() || hex.size() % 2 || hex.size() > 16) {
        return false;
    }
    *id = uint8_t(value);
    data->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        uint8_t byte = 0;
        if (std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16).ec != std::errc()) {
            return false;
        }
        data->push_back(byte);
    }
    return true;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "vorn-lin-node: %s\n%s", message.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    vorn::LinNode::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--no-timing") {
            options.timed = false;
            continue;
        }
        if (arg == "--report-header-times") {
            options.reportHeaderTimes = true;
            continue;
        }
        if (!hasValue) {
            return usageError("\"" + arg + "\" needs a value or is unknown");
        }
        const std::string value = argv[++i];
        if (arg == "--link") {
            options.link = value;
        } else if (arg == "--respond") {
            uint8_t id = 0;
            std::vector<uint8_t> data;
            if (!parseResponse(value, &id, &data)) {
                return usageError("invalid --respond \"" + value + "\"");
            }
            options.responses.emplace_back(id, data);
        } else if (arg == "--classic") {
            options.classicIds.push_back(uint8_t(std::stoi(value, nullptr, 0) & 63));
        } else if (arg == "--late-ms") {
            options.lateMs = std::stoi(value);
        } else if (arg == "--latency-ms") {
            int ms = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
            if (error != std::errc() || end != value.data() + value.size() || ms < 0 || ms > 10000) {
                return usageError("--latency-ms takes 0 to 10000");
            }
            options.latencyUs = ms * 1000;
        } else {
            return usageError("unknown option \"" + arg + "\"");
        }
    }
    if (options.link.empty()) {
        return usageError("--link is required");
    }
    std::signal(SIGPIPE, SIG_IGN);
    return vorn::LinNode(options).run();
}
