// The devices the manager simulates: read from a config file or the built-in
// default of two devices with two channels each.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// LinCan: a LIN-on-CAN network device; Sllin: an slLIN interface.
enum class BackendKind { Simulated, Serial, LinCan, Sllin };

struct DeviceConfig {
    int type = 0;         // 1..3 are known hardware types
    int idNumber = 0;     // user-assigned ID number
    int deviceNumber = 0; // unique among plugged devices
    int channelCount = 0; // 1..kMaxChannelsPerDevice
    std::string name;     // at most 48 bytes; empty lets a viewer name it by type
    BackendKind backend = BackendKind::Simulated;
    std::string port;     // serial: the port's path; lin-can, sllin: the interface's name
    int latencyMs = 20;   // serial: what the adapter may add to echoes and answers
    std::string note;     // what the manager logs when it adds the device (an old spelling)
};

constexpr int kMaxLatencyMs = 10'000;

constexpr int kMaxChannelsPerDevice = 8;
constexpr size_t kMaxConfigDevices = 64;
// Channels plugged at once: each needs one of the hardware handles 1..255.
constexpr size_t kMaxChannelsInAll = 255;
// Larger files are refused unread.
constexpr size_t kMaxConfigFileSize = 1024 * 1024;

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Empty when the device can be plugged, else the reason it cannot.
std::string deviceConfigProblem(const DeviceConfig& device);

std::vector<DeviceConfig> defaultHardware();

// Throws ConfigError naming the line of the first problem.
std::vector<DeviceConfig> parseHardwareConfig(std::string_view text);

// Throws ConfigError when the file cannot be read, is not a regular file, is
// larger than kMaxConfigFileSize or is invalid.
std::vector<DeviceConfig> loadHardwareConfig(const std::string& path);

} // namespace vorn
