// Command line of vorn-client.
#pragma once

#include "linapi/VornApi.h"
#include "platform/SshTunnel.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

struct ClientOptions {
    bool showHelp = false;
    bool showVersion = false;
    std::string socketPath; // empty: the library's default
    std::optional<RemoteBench> remote; // --remote: a manager on another machine

    // LIN client role
    std::string name = "vorn-client";
    uint64_t windowHandle = 0;
    bool window = false; // open a window of its own and register its id
    std::vector<THwHandle> connect;
    uint8_t mode = LinModeNone;
    uint16_t bitRate = 19200;
    double sendRateHz = 0;
    uint8_t frameId = 0x10;
    bool request = false; // send headers only; a slave answers
    std::vector<TLinMsg> responses; // response entries set on every connected channel
    std::optional<bool> statusFrames;
    bool printFrames = false;
    double durationSeconds = 0; // 0: until removed, the manager stops, or a signal
    // Recording and replay (tools/TrafficLog)
    std::string recordFile;     // every received message, as log lines
    bool recordTargetTime = false; // stamp lines with target time instead of wall-clock time
    std::string replayFile;     // frames to send, from a log
    double replayRateHz = 0;    // 0: the log's own spacing
    // Interface of the log -> hardware handle; an interface not named here goes to the
    // handle in its name ("lin3" -> 3).
    std::vector<std::pair<std::string, THwHandle>> replayMap;

    // Schedules, filters and description files, applied by tools/ChannelPlan.
    std::string scheduleFile;          // --schedule: a master's slots from a text file
    std::optional<uint64_t> filterMask; // --filter: the IDs that reach this client
    std::string ldfFile;               // --ldf: a LIN description file
    std::string scheduleTable;         // --schedule-table: one of its schedule tables
    std::string ldfNode;               // --node: answer what this node of the file publishes

    // One-shot control requests and queries; when any is given the program
    // performs them and exits instead of acting as a client.
    std::vector<TLinDeviceConfig> plug;
    std::vector<int32_t> unplug;
    std::vector<THwHandle> shortBus;
    std::vector<THwHandle> clearBus;
    bool showState = false;
    bool json = false; // --state as one JSON document

    bool hasControlRequests() const {
        return !plug.empty() || !unplug.empty() || !shortBus.empty() || !clearBus.empty() ||
               showState;
    }
};

// The accepted ranges of the numeric options.
inline constexpr double kMinSendRateHz = 0.01; // one frame every 100 s
inline constexpr double kMaxSendRateHz = 10000;
inline constexpr double kMinDurationSeconds = 0.001;
inline constexpr double kMaxDurationSeconds = 366.0 * 24 * 3600;

// Parses the arguments after the program name (the shared convention of
// utils/OptionScanner.h); on a usage error returns nothing and fills *error with one line
// that names the option.
std::optional<ClientOptions> parseClientOptions(const std::vector<std::string>& args,
                                                std::string* error);

std::string clientUsage();

} // namespace vorn
