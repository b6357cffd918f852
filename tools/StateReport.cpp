#include "tools/StateReport.h"

#include "linapi/PrintableText.h"
#include "linapi/Protocol.h"
#include "linapi/VornApi.h"
#include "tools/LinErrorText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vorn {
namespace {

constexpr uint16_t kHardwareListSize = 512;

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

int32_t intParam(THwHandle hw, uint16_t code) {
    int32_t value = 0;
    LIN_GetHardwareParam(hw, code, &value, sizeof value);
    return value;
}

void appendf(std::string* out, const char* format, auto... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    out->append(line);
}

void appendHardware(std::string* out, THwHandle hw) {
    char name[49] = {};
    LIN_GetHardwareParam(hw, HwParamName, name, sizeof name);
    TLinStatusRecord status{};
    const TLinError statusResult = LIN_GetStatus(hw, &status);
    TLinTargetTime time = 0;
    LIN_GetTargetTime(hw, &time);
    appendf(out,
            "hardware %u: \"%s\" type %d, device %d channel %d, id %d, %s, %d bit/s, %s, "
            "target time %" PRIu64 " us\n",
            unsigned(hw), printableText(name).c_str(), intParam(hw, HwParamType), intParam(hw, HwParamDeviceNumber),
            intParam(hw, HwParamChannelNumber), intParam(hw, HwParamIdNumber),
            modeText(intParam(hw, HwParamMode)), intParam(hw, HwParamBitRate),
            statusResult == LinErrOk ? busStateText(status.BusState) : "?", time);
    uint8_t clients[256] = {};
    if (LIN_GetHardwareParam(hw, HwParamConnectedClients, clients, sizeof clients) == LinErrOk) {
        out->append("    clients:");
        for (int i = 1; i <= clients[0]; ++i) {
            appendf(out, " %u", unsigned(clients[i]));
        }
        out->append(clients[0] ? "\n" : " none\n");
    }
}

void appendClient(std::string* out, TClientHandle client, const uint8_t* hardware) {
    char name[49] = {};
    LIN_GetClientParam(client, ClientParamName, name, sizeof name);
    uint32_t queue = 0, transmitted = 0, received = 0, statusFrames = 0;
    LIN_GetClientParam(client, ClientParamReceiveQueueCount, &queue, sizeof queue);
    LIN_GetClientParam(client, ClientParamTransmittedMessages, &transmitted, sizeof transmitted);
    LIN_GetClientParam(client, ClientParamReceivedMessages, &received, sizeof received);
    LIN_GetClientParam(client, ClientParamStatusFrames, &statusFrames, sizeof statusFrames);
    appendf(out,
            "client %u: \"%s\" tx %u rx %u queue %u status frames %s, hardware:", unsigned(client),
            printableText(name).c_str(), transmitted, received, queue, statusFrames ? "on" : "off");
    uint16_t count = 0;
    std::memcpy(&count, hardware, sizeof count);
    count = std::min<uint16_t>(count, (kHardwareListSize - 2) / 2); // never past the buffer
    for (uint16_t i = 0; i < count; ++i) {
        THwHandle hw = 0;
        std::memcpy(&hw, hardware + 2 + 2 * i, sizeof hw);
        appendf(out, " %u", unsigned(hw));
    }
    out->append(count ? "\n" : " none\n");
}

} // namespace

bool buildStateReport(std::string* report) {
    report->clear();
    TLinVersion version{};
    if (const TLinError result = LIN_GetVersion(&version); result != LinErrOk) {
        *report = result == LinErrServiceUnavailable ? "the manager is not running"
                                                     : linErrorText(result);
        return false;
    }
    appendf(report, "manager version %u.%u.%u.%u\n", unsigned(version.Major),
            unsigned(version.Minor), unsigned(version.Revision), unsigned(version.Build));
    // Room for as many handles as one answer can carry, so every channel is listed.
    std::vector<THwHandle> handles(wire::kMaxPayload / sizeof(THwHandle));
    int32_t count = 0;
    if (LIN_GetAvailableHardware(handles.data(), uint16_t(handles.size() * sizeof(THwHandle)),
                                 &count) == LinErrOk) {
        for (int32_t i = 0; i < count && size_t(i) < handles.size(); ++i) {
            appendHardware(report, handles[i]);
        }
    }
    for (unsigned client = 1; client <= 255; ++client) {
        uint8_t hardware[kHardwareListSize] = {};
        if (LIN_GetClientParam(static_cast<TClientHandle>(client), ClientParamConnectedHardware,
                               hardware, sizeof hardware) == LinErrOk) {
            appendClient(report, static_cast<TClientHandle>(client), hardware);
        }
    }
    return true;
}

} // namespace vorn
