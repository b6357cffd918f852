// Command line of vorn-client.
#pragma once

#include "linapi/VornApi.h"

#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct ClientOptions {
    // LIN client role
    std::string name = "vorn-client";
    uint64_t windowHandle = 0;
    bool window = false; // open a window of its own and register its id
    std::vector<THwHandle> connect;
    uint8_t mode = LinModeNone;
    uint16_t bitRate = 19200;
    double sendRateHz = 0;
    uint8_t frameId = 0x10;
    std::optional<bool> statusFrames;
    bool printFrames = false;
    double durationSeconds = 0; // 0: until removed, the manager stops, or a signal

    // One-shot control requests and queries; when any is given the program
    // performs them and exits instead of acting as a client.
    std::vector<TLinDeviceConfig> plug;
    std::vector<int32_t> unplug;
    std::vector<THwHandle> shortBus;
    std::vector<THwHandle> clearBus;
    bool showState = false;

    bool hasControlRequests() const {
        return !plug.empty() || !unplug.empty() || !shortBus.empty() || !clearBus.empty() ||
               showState;
    }
};

// Parses argv; on error returns nothing and fills *error.
std::optional<ClientOptions> parseClientOptions(const std::vector<std::string>& args,
                                                std::string* error);

std::string clientUsage();

} // namespace vorn
