/*
 * Gathers one snapshot of the LIN manager and renders it as text. readLinState first reads the
 * version, then every available hardware channel through readChannel, then probes client handles 1
 * to 255 through readClient. Each API call goes through checked, which turns a lost, silent or
 * confused manager into an Unanswered exception that ends the whole read. Other failures only
 * leave single fields empty or at their defaults. formatStateReport writes one line per channel
 * and per client, and the text helpers are shared with the JSON rendering.
 */
#include "tools/StateReport.h"

#include "linapi/PrintableText.h"
#include "linapi/Protocol.h"
#include "tools/LinErrorText.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vorn {
namespace {

// A manager that is gone, does not answer in time, or answers nonsense ends the read: what
// else it says is not to be trusted, and asking it 256 times more could take hours.
struct Unanswered {
    TLinError result;
};

// Any other result, LinErrOk or a per-item error, is returned so that callers can test for
// LinErrOk and leave the field empty instead.
TLinError checked(TLinError result) {
    if (result == LinErrProtocol || result == LinErrServiceUnavailable ||
        result == LinErrTooManyConnections || result == LinErrServiceTimeout) {
        throw Unanswered{result};
    }
    return result;
}

// When the call fails without throwing, the value stays 0.
int32_t intParam(THwHandle hw, uint16_t code) {
    int32_t value = 0;
    checked(LIN_GetHardwareParam(hw, code, &value, sizeof value));
    return value;
}

// snprintf cuts a longer result to 511 characters plus the terminator.
void appendf(std::string* out, const char* format, auto... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    out->append(line);
}

ChannelState readChannel(THwHandle hw) {
    ChannelState channel;
    channel.handle = hw;
    // strnlen bounds the name by the buffer, so a name that fills all 49 bytes without a
    // terminator still ends at the buffer's end.
    char name[49] = {};
    checked(LIN_GetHardwareParam(hw, HwParamName, name, sizeof name));
    channel.name.assign(name, strnlen(name, sizeof name));
    channel.type = intParam(hw, HwParamType);
    channel.deviceNumber = intParam(hw, HwParamDeviceNumber);
    channel.channelNumber = intParam(hw, HwParamChannelNumber);
    channel.idNumber = intParam(hw, HwParamIdNumber);
    // Only the low byte of the mode parameter is kept.
    channel.mode = intParam(hw, HwParamMode) & 0xFF;
    channel.bitRate = intParam(hw, HwParamBitRate);
    TLinStatusRecord status{};
    if (checked(LIN_GetStatus(hw, &status)) == LinErrOk) {
        channel.busState = status.BusState;
    }
    checked(LIN_GetTargetTime(hw, &channel.targetTimeUs));
    std::array<uint32_t, LIN_BUS_ERROR_KINDS> errors{};
    if (checked(LIN_GetHardwareParam(hw, HwParamErrorCounters, errors.data(), sizeof errors)) ==
        LinErrOk) {
        channel.errorCounters = errors;
    }
    // Byte 0 is the number of clients and the handles follow it. The largest count, 255, still
    // fits in 256 bytes.
    uint8_t clients[256] = {};
    if (checked(LIN_GetHardwareParam(hw, HwParamConnectedClients, clients, sizeof clients)) ==
        LinErrOk) {
        channel.clients.assign(clients + 1, clients + 1 + clients[0]);
    }
    return channel;
}

std::optional<ClientState> readClient(TClientHandle handle) {
    uint8_t hardware[512] = {};
    // This parameter doubles as the probe: a non-fatal error means no client holds this handle,
    // and nothing else is asked.
    if (checked(LIN_GetClientParam(handle, ClientParamConnectedHardware, hardware,
                                   sizeof hardware)) != LinErrOk) {
        return std::nullopt;
    }
    ClientState client;
    client.handle = handle;
    char name[49] = {};
    checked(LIN_GetClientParam(handle, ClientParamName, name, sizeof name));
    client.name.assign(name, strnlen(name, sizeof name));
    checked(LIN_GetClientParam(handle, ClientParamWindowHandle, &client.windowHandle,
                       sizeof client.windowHandle));
    checked(LIN_GetClientParam(handle, ClientParamReceiveQueueCount, &client.receiveQueue,
                       sizeof client.receiveQueue));
    checked(LIN_GetClientParam(handle, ClientParamTransmittedMessages, &client.transmitted,
                       sizeof client.transmitted));
    checked(LIN_GetClientParam(handle, ClientParamReceivedMessages, &client.received,
                       sizeof client.received));
    uint32_t statusFrames = 0;
    checked(LIN_GetClientParam(handle, ClientParamStatusFrames, &statusFrames, sizeof statusFrames));
    client.statusFrames = statusFrames != 0;
    // The first two bytes hold the count and the handles follow in two-byte steps. The bound keeps
    // every read inside the 512 bytes, so at most 255 handles are taken, whatever count says.
    uint16_t count = 0;
    std::memcpy(&count, hardware, sizeof count);
    for (size_t i = 0; i < count && 2 + 2 * (i + 1) <= sizeof hardware; ++i) {
        THwHandle hw = 0;
        std::memcpy(&hw, hardware + 2 + 2 * i, sizeof hw);
        client.connections.push_back(hw);
    }
    return client;
}

void appendHardware(std::string* out, const ChannelState& c) {
    appendf(out,
            "hardware %u: \"%s\" type %d, device %d channel %d, id %d, %s, %d bit/s, %s, "
            "target time %" PRIu64 " us\n",
            unsigned(c.handle), printableText(c.name).c_str(), c.type, c.deviceNumber,
            c.channelNumber, c.idNumber, modeText(c.mode), c.bitRate,
            c.busState ? busStateText(*c.busState) : "?", c.targetTimeUs);
    // An empty client list is shown as " none" so the line never ends bare.
    out->append("    clients:");
    for (TClientHandle client : c.clients) {
        appendf(out, " %u", unsigned(client));
    }
    out->append(c.clients.empty() ? " none\n" : "\n");
}

void appendClient(std::string* out, const ClientState& c) {
    appendf(out, "client %u: \"%s\" tx %u rx %u queue %u status frames %s, hardware:",
            unsigned(c.handle), printableText(c.name).c_str(), c.transmitted, c.received,
            c.receiveQueue, c.statusFrames ? "on" : "off");
    for (THwHandle hw : c.connections) {
        appendf(out, " %u", unsigned(hw));
    }
    out->append(c.connections.empty() ? " none\n" : "\n");
}

} // namespace

const char* busStateText(uint8_t state) {
    switch (state) {
    case LinBusNotInitialized:
        return "not initialized";
    case LinBusAutoBaudRate:
        return "auto baud rate";
    case LinBusActive:
        return "active";
    case LinBusSleep:
        return "sleeping";
    case LinBusShortGround:
        return "shorted";
    default:
        return "?";
    }
}

const char* modeText(int32_t mode) {
    switch (mode) {
    case LinModeSlave:
        return "slave";
    case LinModeMaster:
        return "master";
    default:
        return "none";
    }
}

const char* busErrorName(int kind) {
    static const char* const names[LIN_BUS_ERROR_KINDS] = {
        "no-response", "checksum", "parity", "framing", "bit", "shorted"};
    // Kinds are 1-based, matching the counter slots (kind - 1) used for the JSON keys.
    return kind >= 1 && kind <= LIN_BUS_ERROR_KINDS ? names[kind - 1] : "?";
}

bool readLinState(LinState* state, std::string* why) {
    *state = LinState{};
    if (const TLinError result = LIN_GetVersion(&state->version); result != LinErrOk) {
        *why = result == LinErrServiceUnavailable ? "the manager is not running"
                                                  : linErrorText(result);
        return false;
    }
    try {
        // Room for as many handles as one answer can carry, so every channel is listed.
        std::vector<THwHandle> handles(wire::kMaxPayload / sizeof(THwHandle));
        int32_t count = 0;
        if (checked(LIN_GetAvailableHardware(handles.data(),
                                             uint16_t(handles.size() * sizeof(THwHandle)),
                                             &count)) == LinErrOk) {
            // count is bounded by the buffer in case the answer claims more handles than were sent
            // back.
            for (int32_t i = 0; i < count && size_t(i) < handles.size(); ++i) {
                state->channels.push_back(readChannel(handles[i]));
            }
        }
        // Client handles are probed one by one from 1 to 255, and handle 0 is not asked. A handle
        // that answers is listed in handle order.
        for (unsigned handle = 1; handle <= 255; ++handle) {
            if (auto client = readClient(static_cast<TClientHandle>(handle))) {
                state->clients.push_back(std::move(*client));
            }
        }
    } catch (const Unanswered& failure) {
        *why = failure.result == LinErrServiceUnavailable ? "the manager went away"
                                                          : linErrorText(failure.result);
        // Any call made through checked can end here, so one unanswered query fails the whole
        // snapshot.
        return false;
    }
    return true;
}

std::string formatStateReport(const LinState& state) {
    std::string report;
    appendf(&report, "manager version %u.%u.%u.%u\n", unsigned(state.version.Major),
            unsigned(state.version.Minor), unsigned(state.version.Revision),
            unsigned(state.version.Build));
    for (const ChannelState& channel : state.channels) {
        appendHardware(&report, channel);
    }
    for (const ClientState& client : state.clients) {
        appendClient(&report, client);
    }
    return report;
}

} // namespace vorn
