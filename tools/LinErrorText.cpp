/*
 * Turns the library's error codes, and the bus error codes of LinMsgError messages, into short
 * English text for the user. linErrorText pairs the number with its meaning; codes the switches do
 * not name still print, as "unknown error" or as "bus error N".
 */
#include "tools/LinErrorText.h"

namespace vorn {
namespace {

// Returns string literals, so the pointer stays valid for the life of the program.
const char* meaning(TLinError error) {
    switch (error) {
    case LinErrOk:
        return "success";
    case LinErrIllegalParameter:
        return "illegal parameter or value";
    case LinErrBufferTooSmall:
        return "buffer too small";
    case LinErrNotConnected:
        return "client not connected to that hardware";
    case LinErrNoFreeClient:
        return "all 255 client handles are in use";
    case LinErrNoFreeHardware:
        return "no free hardware handle: at most 255 channels can be plugged";
    case LinErrBadHandle:
        return "no such hardware, client or device";
    case LinErrNullPointer:
        return "null pointer";
    case LinErrQueueEmpty:
        return "receive queue empty";
    case LinErrHardwareInUse:
        return "hardware initialized differently by another client";
    case LinErrBusShorted:
        return "bus shorted";
    case LinErrNotInitialized:
        return "hardware not initialized";
    case LinErrTransmitQueueFull:
        return "transmit queue full";
    case LinErrDeviceExists:
        return "device number already in use";
    case LinErrProtocol:
        return "unexpected answer from the manager";
    case LinErrServiceUnavailable:
        return "manager not running";
    case LinErrServiceTimeout:
        return "the manager did not answer in time";
    case LinErrTooManyConnections:
        return "the manager refuses more connections of this user or process";
    default:
        return "unknown error";
    }
}

} // namespace

// A code the switch does not name keeps its number: a code N gives "bus error N".
std::string busErrorText(uint16_t code) {
    switch (code) {
    case LinBusErrNoResponse:
        return "no response";
    case LinBusErrChecksum:
        return "checksum error";
    case LinBusErrParity:
        return "parity error";
    case LinBusErrFraming:
        return "framing error";
    case LinBusErrBit:
        return "bit error (echo mismatch)";
    case LinBusErrShorted:
        return "bus shorted";
    default:
        return "bus error " + std::to_string(code);
    }
}

// LinErrQueueEmpty, for example, gives "error", its number, and "(receive queue empty)".
std::string linErrorText(TLinError error) {
    return "error " + std::to_string(error) + " (" + meaning(error) + ")";
}

} // namespace vorn
