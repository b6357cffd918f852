/* VORN LIN API: the C interface through which applications share LIN hardware
 * channels. Every call is answered by the vorn-manager service; while it cannot
 * be reached, every call returns LinErrServiceUnavailable.
 *
 * Buffers: a call never writes more than the size the caller passes. Texts are
 * 8-bit and NUL-terminated, cut to fit. All functions are thread-safe and never
 * throw. */
#ifndef VORN_API_H
#define VORN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VORN_API __attribute__((visibility("default")))
#else
#define VORN_API
#endif

typedef uint16_t THwHandle;     /* hardware channel handle, 0 = none */
typedef uint8_t TClientHandle;  /* client handle, valid 1..255 */
typedef uint32_t TLinError;
typedef uint64_t TLinTargetTime; /* microseconds */

enum {
    LinErrOk = 0,
    LinErrBadHandle = 5,
    LinErrServiceUnavailable = 1002
};

/* Version of the manager service. */
typedef struct TLinVersion {
    uint16_t Major;
    uint16_t Minor;
    uint16_t Revision;
    uint16_t Build;
} TLinVersion;

/* Bus states found in TLinStatusRecord.BusState. */
enum {
    LinBusNotInitialized = 0,
    LinBusAutoBaudRate = 1,
    LinBusActive = 2,
    LinBusSleep = 3,
    LinBusShortGround = 6
};

/* 8 bytes; byte 1 is the bus state. */
typedef struct TLinStatusRecord {
    uint8_t Mode;          /* 0 none, 1 slave, 2 master */
    uint8_t BusState;      /* LinBus... */
    uint8_t FreeSendQueue; /* free entries of the channel's send queue */
    uint8_t Reserved;
    THwHandle HwHandle;
    uint16_t Reserved2;
} TLinStatusRecord;

/* Hardware parameter codes (buffer size the monitor passes in brackets). */
enum {
    HwParamName = 1,             /* [49] text */
    HwParamDeviceNumber = 2,     /* [4] integer */
    HwParamChannelNumber = 3,    /* [4] integer */
    HwParamConnectedClients = 4, /* [256] count byte, then that many client handles */
    HwParamMessageFilter = 5,    /* [8] 64-bit mask */
    HwParamBitRate = 6,          /* [4] integer */
    HwParamMode = 7,             /* [4] byte 0: 0 none, 1 slave, 2 master */
    HwParamType = 13,            /* [4] integer, 1..3 known */
    HwParamIdNumber = 15         /* [4] integer */
};

/* Client parameter codes. */
enum {
    ClientParamName = 1,                 /* [49] text */
    ClientParamReceiveQueueCount = 2,    /* [4] integer */
    ClientParamWindowHandle = 3,         /* [8] or [4], a 4-byte read is sign-extended */
    ClientParamConnectedHardware = 4,    /* [512] 16-bit count, then that many THwHandle */
    ClientParamTransmittedMessages = 5,  /* [4] counter */
    ClientParamReceivedMessages = 6,     /* [4] counter */
    ClientParamStatusFrames = 7          /* [4] non-zero = on; set with 1 or 0 */
};

/* ---- The queries and commands the status monitor uses ---- */
VORN_API TLinError LIN_GetVersion(TLinVersion* version);
/* bufferSize in bytes; count receives the number of handles written. */
VORN_API TLinError LIN_GetAvailableHardware(THwHandle* buffer, uint16_t bufferSize, int32_t* count);
VORN_API TLinError LIN_GetHardwareParam(THwHandle hw, uint16_t param, void* buffer, uint16_t bufferSize);
VORN_API TLinError LIN_GetClientParam(TClientHandle client, uint16_t param, void* buffer, uint16_t bufferSize);
VORN_API TLinError LIN_SetClientParam(TClientHandle client, uint16_t param, uint32_t value);
VORN_API TLinError LIN_GetStatus(THwHandle hw, TLinStatusRecord* status);
VORN_API TLinError LIN_GetTargetTime(THwHandle hw, TLinTargetTime* targetTime);
VORN_API TLinError LIN_IdentifyHardware(THwHandle hw);
VORN_API TLinError LIN_ResetHardware(TClientHandle client, THwHandle hw);
VORN_API TLinError LIN_RemoveClient(TClientHandle client);

#ifdef __cplusplus
}
#endif

#endif /* VORN_API_H */
