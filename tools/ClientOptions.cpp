#include "tools/ClientOptions.h"

#include <charconv>
#include <cstring>
#include <set>

namespace vorn {
namespace {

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

bool parseDouble(const std::string& text, double* value) {
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// DEVNUM:TYPE:CHANNELS[:NAME[:IDNUMBER]]
bool parseDevice(const std::string& text, TLinDeviceConfig* device) {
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
        if (parts.size() > 4 && !parseNumber(parts[4], &device->IdNumber)) {
            return false;
        }
        if (name.size() >= sizeof device->Name) {
            return false;
        }
        std::memcpy(device->Name, name.c_str(), name.size() + 1);
    }
    return true;
}

const std::set<std::string> kValuedOptions = {
    "--name",          "--window-handle", "--connect", "--bitrate", "--send-rate", "--frame-id",
    "--status-frames", "--duration",      "--plug",    "--unplug",  "--short",     "--clear"};

} // namespace

std::string clientUsage() {
    return "Usage: vorn-client [client options] | [control requests]\n"
           "\n"
           "As a LIN client:\n"
           "  --name NAME            client name (default vorn-client)\n"
           "  --window-handle N      window handle to register with\n"
           "  --window               open a small X11 window and register its id; closing it\n"
           "                         ends the client\n"
           "  --connect HW           connect to hardware handle HW (repeatable)\n"
           "  --master | --slave     initialize the connected channels in that mode\n"
           "  --bitrate N            bit rate for --master/--slave (default 19200; 0 = auto, "
           "slave)\n"
           "  --send-rate HZ         send a frame this often on every connected channel\n"
           "  --frame-id ID          ID of the frames sent (0..63, default 16)\n"
           "  --status-frames on|off receive bus-state status frames\n"
           "  --print-frames         print every received message instead of a count per second\n"
           "  --duration SECONDS     stop after this time\n"
           "\n"
           "Control requests (performed, then the program exits):\n"
           "  --plug DEV:TYPE:CHANNELS[:NAME[:IDNUMBER]]   plug a simulated device\n"
           "  --unplug DEV           unplug device number DEV\n"
           "  --short HW | --clear HW  short the bus of HW / clear the short\n"
           "  --state                print hardware channels and clients\n";
}

std::optional<ClientOptions> parseClientOptions(const std::vector<std::string>& args,
                                                std::string* error) {
    ClientOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        const auto bad = [&](const std::string& v) {
            *error = "invalid value \"" + v + "\" for " + arg;
            return std::nullopt;
        };
        std::string v;
        if (arg == "--master" || arg == "--slave") {
            options.mode = arg == "--master" ? LinModeMaster : LinModeSlave;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--print-frames") {
            options.printFrames = true;
        } else if (arg == "--state") {
            options.showState = true;
        } else if (!kValuedOptions.count(arg)) {
            *error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        } else if (!value(&v)) {
            return std::nullopt;
        } else if (arg == "--name") {
            options.name = v;
        } else if (arg == "--window-handle") {
            if (!parseNumber(v, &options.windowHandle)) {
                return bad(v);
            }
        } else if (arg == "--connect" || arg == "--short" || arg == "--clear") {
            THwHandle hw = 0;
            if (!parseNumber(v, &hw) || hw == 0) {
                return bad(v);
            }
            (arg == "--connect" ? options.connect
             : arg == "--short" ? options.shortBus
                                : options.clearBus)
                .push_back(hw);
        } else if (arg == "--bitrate") {
            if (!parseNumber(v, &options.bitRate)) {
                return bad(v);
            }
        } else if (arg == "--send-rate") {
            if (!parseDouble(v, &options.sendRateHz) || options.sendRateHz < 0 ||
                options.sendRateHz > 10000) {
                return bad(v);
            }
        } else if (arg == "--frame-id") {
            if (!parseNumber(v, &options.frameId) || options.frameId > 63) {
                return bad(v);
            }
        } else if (arg == "--status-frames") {
            if (v != "on" && v != "off") {
                return bad(v);
            }
            options.statusFrames = v == "on";
        } else if (arg == "--duration") {
            if (!parseDouble(v, &options.durationSeconds) || options.durationSeconds < 0) {
                return bad(v);
            }
        } else if (arg == "--plug") {
            TLinDeviceConfig device{};
            if (!parseDevice(v, &device)) {
                return bad(v);
            }
            options.plug.push_back(device);
        } else if (arg == "--unplug") {
            int32_t number = 0;
            if (!parseNumber(v, &number)) {
                return bad(v);
            }
            options.unplug.push_back(number);
        } else {
            *error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
    }
    if (options.window && options.windowHandle != 0) {
        *error = "--window and --window-handle exclude each other";
        return std::nullopt;
    }
    if (options.mode == LinModeMaster && options.bitRate == 0) {
        *error = "a master needs a bit rate";
        return std::nullopt;
    }
    return options;
}

} // namespace vorn
