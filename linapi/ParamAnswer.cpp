/*
 * Checks a parameter value from the manager before it is copied to the caller. isSoundParamValue
 * first rejects anything longer than the caller's buffer, then picks the hardware or client table
 * by owner. In those tables each known code demands a fixed size, a NUL-terminated text or a
 * counted handle list, and unknown codes pass once they fit.
 */
#include "linapi/ParamAnswer.h"

#include "linapi/VornApi.h"

#include <cstring>

namespace vorn {
namespace {

// A text cut to the buffer: its bytes and one terminating NUL at the end.
bool isText(const uint8_t* value, size_t length) {
    // For example "ab\0" with length 3 passes, "a\0b\0" fails on its inner NUL, and an empty value
    // fails outright.
    return length > 0 && value[length - 1] == 0 && std::memchr(value, 0, length - 1) == nullptr;
}

// A count of countSize bytes, then exactly that many handles of handleSize
// bytes, each from 1 to maxHandle.
bool isList(const uint8_t* value, size_t length, size_t countSize, size_t handleSize,
            unsigned maxHandle) {
    if (length < countSize) {
        return false;
    }
    size_t count = 0;
    if (countSize == 1) {
        count = value[0];
    } else {
        uint16_t wide = 0;
        std::memcpy(&wide, value, sizeof wide);
        count = wide;
    }
    // Counts are read in host byte order. With countSize 2, handleSize 2 and a count of 3, the
    // value must be exactly 8 bytes; a count of 0 leaves just the count itself.
    if (length != countSize + count * handleSize) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = value + countSize + i * handleSize;
        unsigned handle = entry[0];
        if (handleSize == 2) {
            uint16_t wide = 0;
            std::memcpy(&wide, entry, sizeof wide);
            handle = wide;
        }
        // Zero is no handle, since handles count from 1.
        if (handle == 0 || handle > maxHandle) {
            return false;
        }
    }
    return true;
}

bool isHardwareValue(uint16_t code, const uint8_t* value, size_t length) {
    switch (code) {
    case HwParamName:
    case HwParamPort:
        return isText(value, length);
    case HwParamConnectedClients:
        return isList(value, length, 1, sizeof(TClientHandle), kMaxClientHandle);
    case HwParamMessageFilter:
    case HwParamChecksumModels:
        return length == 8;
    case HwParamErrorCounters:
        return length == LIN_BUS_ERROR_KINDS * sizeof(uint32_t);
    case HwParamDeviceNumber:
    case HwParamChannelNumber:
    case HwParamBitRate:
    case HwParamMode:
    case HwParamType:
    case HwParamIdNumber:
    case HwParamBackend:
        return length == 4;
    default:
        return true;
    }
}

bool isClientValue(uint16_t code, const uint8_t* value, size_t length, uint16_t bufferSize) {
    switch (code) {
    case ClientParamName:
        return isText(value, length);
    case ClientParamConnectedHardware:
        return isList(value, length, 2, sizeof(THwHandle), kMaxHwHandle);
    case ClientParamWindowHandle:
        // The expected width follows the buffer: 8 bytes when the caller offered at least 8, else
        // 4.
        return length == (bufferSize >= 8 ? 8u : 4u);
    case ClientParamReceiveQueueCount:
    case ClientParamTransmittedMessages:
    case ClientParamReceivedMessages:
    case ClientParamStatusFrames:
        return length == 4;
    default:
        return true;
    }
}

} // namespace

bool isSoundParamValue(ParamOwner owner, uint16_t code, const uint8_t* value, size_t length,
                       uint16_t bufferSize) {
    if (length > bufferSize) {
        return false;
    }
    return owner == ParamOwner::Hardware ? isHardwareValue(code, value, length)
                                         : isClientValue(code, value, length, bufferSize);
}

} // namespace vorn
