/*
 * Parses a sectioned hardware description into device configurations. Lines are trimmed, and blank
 * lines and lines starting with # are skipped. Each [device] header opens a section that key =
 * value lines fill. A section is checked and appended only when the next header or the end of the
 * text closes it, so its errors name its header line. Any problem throws ConfigError with a line
 * number, and loading a file adds the path in front.
 */
#include "manager/HardwareConfig.h"
#include "utils/RegularFile.h"

#include "linapi/Protocol.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <numeric>
#include <set>

namespace vorn {
namespace {

// Only space, tab and carriage return are trimmed, so CRLF line ends parse the same as LF.
std::string_view trimmed(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

[[noreturn]] void fail(int line, const std::string& what) {
    throw ConfigError("line " + std::to_string(line) + ": " + what);
}

// A 0x or 0X prefix selects base 16 only when digits follow; "0x" alone stays base 10 and fails at
// the x. Example: "0x1F" gives 31, while "12a" fails because parsing stops before the a. Values
// outside int range come back from from_chars as an error and fail too.
int parseInteger(std::string_view value, int line, const std::string& key) {
    int result = 0;
    int base = 10;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        value.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), result, base);
    if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
        fail(line, "\"" + key + "\" needs an integer, not \"" + std::string(value) + "\"");
    }
    return result;
}

// A section being read: its header line for messages, the values so far, and the keys already
// given, used for duplicate and required-key checks.
struct PendingDevice {
    int line = 0;
    DeviceConfig device;
    std::set<std::string> keys;
};

void finishDevice(PendingDevice& pending, std::vector<DeviceConfig>& devices,
                  std::set<int>& deviceNumbers) {
    DeviceConfig& d = pending.device;
    // Every backend other than simulated drives one real device and may leave out channels.
    const bool real = d.backend != BackendKind::Simulated;
    // Example: a serial section without channels passes here, while a simulated one without it
    // fails naming channels.
    for (const char* required : {"type", "device-number", "channels"}) {
        if (!pending.keys.count(required) && !(real && std::string(required) == "channels")) {
            fail(pending.line, std::string("device lacks \"") + required + "\"");
        }
    }
    const bool hasPort = pending.keys.count("port");
    const bool hasInterface = pending.keys.count("interface");
    if (d.backend == BackendKind::Serial && (!hasPort || hasInterface)) {
        fail(pending.line, "a serial device needs \"port\" (and no \"interface\")");
    }
    const bool network = d.backend == BackendKind::LinCan || d.backend == BackendKind::Sllin;
    if (network && (!hasInterface || hasPort)) {
        fail(pending.line, "a lin-can or sllin device needs \"interface\" (and no \"port\")");
    }
    if (!real && (hasPort || hasInterface)) {
        fail(pending.line, "\"port\" and \"interface\" need backend = serial, lin-can or sllin");
    }
    // A real device may state channels only as 1; it is then set to 1 either way.
    if (real && pending.keys.count("channels") && d.channelCount != 1) {
        fail(pending.line, "a serial, lin-can or sllin device has one channel");
    }
    if (real) {
        d.channelCount = 1;
    }
    // General checks run after channelCount is fixed, so a real device without channels passes the
    // 1..kMaxChannelsPerDevice test.
    if (const std::string problem = deviceConfigProblem(pending.device); !problem.empty()) {
        fail(pending.line, problem);
    }
    // Device numbers must be unique across the whole text; the set lives over all sections.
    if (!deviceNumbers.insert(pending.device.deviceNumber).second) {
        fail(pending.line,
             "device number " + std::to_string(pending.device.deviceNumber) + " is used twice");
    }
    if (devices.size() >= kMaxConfigDevices) {
        fail(pending.line, "more than " + std::to_string(kMaxConfigDevices) + " devices");
    }
    // Sums the channels of the accepted devices plus this one. Example: 31 devices of 8 channels
    // (248) plus one more of 8 gives 256, over 255, and fails.
    const size_t channels = std::accumulate(
        devices.begin(), devices.end(), size_t(pending.device.channelCount),
        [](size_t sum, const DeviceConfig& d) { return sum + size_t(d.channelCount); });
    if (channels > kMaxChannelsInAll) {
        fail(pending.line, "more than " + std::to_string(kMaxChannelsInAll) +
                               " channels in all (hardware handles are 1 to " +
                               std::to_string(kMaxChannelsInAll) + ")");
    }
    devices.push_back(pending.device);
}

// Each key may appear once per section. The duplicate check comes before the value is parsed, so a
// repeated key fails even when its value is valid.
void applyKey(PendingDevice& pending, const std::string& key, std::string_view value, int line) {
    if (!pending.keys.insert(key).second) {
        fail(line, "\"" + key + "\" given twice");
    }
    DeviceConfig& d = pending.device;
    if (key == "name") {
        d.name = std::string(value);
    } else if (key == "type") {
        d.type = parseInteger(value, line, key);
    } else if (key == "id-number") {
        d.idNumber = parseInteger(value, line, key);
    } else if (key == "device-number") {
        d.deviceNumber = parseInteger(value, line, key);
    } else if (key == "channels") {
        d.channelCount = parseInteger(value, line, key);
    } else if (key == "backend") {
        // socketcan maps to LinCan like lin-can, but also leaves a note for the manager to log.
        static const std::map<std::string_view, BackendKind> kinds = {
            {"simulated", BackendKind::Simulated},
            {"serial", BackendKind::Serial},
            {"lin-can", BackendKind::LinCan},
            {"sllin", BackendKind::Sllin},
            {"socketcan", BackendKind::LinCan}};
        const auto kind = kinds.find(value);
        if (kind == kinds.end()) {
            fail(line, "\"backend\" is simulated, serial, lin-can or sllin, not \"" +
                           std::string(value) + "\"");
        }
        d.backend = kind->second;
        if (value == "socketcan") {
            // The old name, from before each driver had a backend of its own.
            d.note = "\"backend = socketcan\" (line " + std::to_string(line) +
                     ") is read as \"lin-can\", a LIN-on-CAN network device; for an slLIN "
                     "interface write \"sllin\"";
        }
    } else if (key == "port" || key == "interface") {
        // port and interface share one field; finishDevice makes sure only the one matching the
        // backend was given.
        if (value.empty()) {
            fail(line, "\"" + key + "\" needs a value");
        }
        if (key == "interface" && value.size() >= 16) { // IFNAMSIZ, with its NUL
            fail(line, "interface name longer than 15 bytes");
        }
        d.port = std::string(value);
    } else if (key == "latency-ms") {
        d.latencyMs = parseInteger(value, line, key);
        if (d.latencyMs < 0 || d.latencyMs > kMaxLatencyMs) {
            fail(line, "\"latency-ms\" must be 0 to " + std::to_string(kMaxLatencyMs));
        }
    } else {
        fail(line, "unknown key \"" + key + "\"");
    }
}

} // namespace

// Checks only what every backend needs, since backend-specific rules sit in finishDevice. Returns
// the first failing rule as text, or empty when all pass.
std::string deviceConfigProblem(const DeviceConfig& device) {
    if (device.type < 0) {
        return "type must not be negative";
    }
    if (device.deviceNumber < 0) {
        return "device number must not be negative";
    }
    if (device.channelCount < 1 || device.channelCount > kMaxChannelsPerDevice) {
        return "channels must be 1 to " + std::to_string(kMaxChannelsPerDevice);
    }
    if (device.name.size() > wire::kMaxNameLength) {
        return "name longer than " + std::to_string(wire::kMaxNameLength) + " bytes";
    }
    if (std::find(device.name.begin(), device.name.end(), '\0') != device.name.end()) {
        return "name contains a NUL byte";
    }
    return {};
}

// Two simulated devices with two channels each, device numbers 1 and 2.
std::vector<DeviceConfig> defaultHardware() {
    const auto simulated = [](int type, int idNumber, int deviceNumber, const char* name) {
        DeviceConfig device;
        device.type = type;
        device.idNumber = idNumber;
        device.deviceNumber = deviceNumber;
        device.channelCount = 2;
        device.name = name;
        return device;
    };
    return {simulated(3, 0x1001, 1, "VORN-USB"), simulated(1, 0x2002, 2, "HALM-USB Pro")};
}

std::vector<DeviceConfig> parseHardwareConfig(std::string_view text) {
    std::vector<DeviceConfig> devices;
    std::set<int> deviceNumbers;
    PendingDevice pending;
    bool inDevice = false;
    int lineNumber = 0;
    // Walks the text line by line without copying; the last line needs no trailing newline.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // With no newline left, the rest is consumed and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines are counted too, so messages match the file's own line numbers.
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The header must match exactly after trimming, and it first closes the section before it.
        if (line == "[device]") {
            if (inDevice) {
                finishDevice(pending, devices, deviceNumbers);
            }
            pending = PendingDevice{lineNumber, {}, {}};
            inDevice = true;
            continue;
        }
        // The key ends at the first =, so a value may itself contain =.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            fail(lineNumber, "expected \"[device]\" or \"key = value\"");
        }
        // Checked after the = test, so a malformed line outside any section reports the format
        // error.
        if (!inDevice) {
            fail(lineNumber, "key outside a [device] section");
        }
        const std::string key(trimmed(line.substr(0, equals)));
        applyKey(pending, key, trimmed(line.substr(equals + 1)), lineNumber);
    }
    // Closes the last section, which no header follows.
    if (inDevice) {
        finishDevice(pending, devices, deviceNumbers);
    }
    return devices;
}

namespace {

// Only a regular file is read, and only up to kMaxConfigFileSize: a FIFO,
// device or folder named by mistake gives an error instead of a hang or an
// endless read.
std::string readConfigFile(const std::string& path) {
    std::string content, why;
    if (!readRegularFile(path, kMaxConfigFileSize, &content, &why)) {
        throw ConfigError(path + ": " + why);
    }
    return content;
}

} // namespace

std::vector<DeviceConfig> loadHardwareConfig(const std::string& path) {
    const std::string content = readConfigFile(path);
    try {
        return parseHardwareConfig(content);
    } catch (const ConfigError& e) {
        throw ConfigError(path + ": " + e.what());
    }
}

} // namespace vorn
