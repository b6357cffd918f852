// What the LIN API reports about every hardware channel and every registered client, read once,
// and two pictures of it: text for people and one JSON document for scripts.
#pragma once

#include "linapi/VornApi.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct ChannelState {
    THwHandle handle = 0;
    std::string name;
    int32_t type = 0;
    int32_t deviceNumber = 0;
    int32_t channelNumber = 0;
    int32_t idNumber = 0;
    int32_t mode = LinModeNone;
    int32_t bitRate = 0;
    std::optional<uint8_t> busState; // none when the status could not be read
    uint64_t targetTimeUs = 0;
    std::optional<std::array<uint32_t, LIN_BUS_ERROR_KINDS>> errorCounters;
    std::vector<TClientHandle> clients;
};

struct ClientState {
    TClientHandle handle = 0;
    std::string name;
    uint64_t windowHandle = 0;
    uint32_t receiveQueue = 0;
    uint32_t transmitted = 0;
    uint32_t received = 0;
    bool statusFrames = false;
    std::vector<THwHandle> connections;
};

struct LinState {
    TLinVersion version{};
    std::vector<ChannelState> channels;
    std::vector<ClientState> clients;
};

// False, with the reason in *why, when the manager cannot be reached or does not serve this
// process.
bool readLinState(LinState* state, std::string* why);

// "not initialized", "active", ...; "?" for a state the API does not define.
const char* busStateText(uint8_t state);
const char* modeText(int32_t mode);
// One word for a bus error, "no-response", "checksum", ..., "?" for none the API defines.
const char* busErrorName(int kind);

std::string formatStateReport(const LinState& state);

} // namespace vorn
