/* VORN LIN API: the C interface through which applications share LIN hardware
 * channels. Every call is answered by the vorn-manager service; while it is not
 * running (its connection closed, its process ended), every call returns
 * LinErrServiceUnavailable. A manager that is running but slow (a busy machine,
 * stopped in a debugger) is waited for, up to the call timeout (see
 * LIN_SetCallTimeout); a call that waits longer returns LinErrServiceTimeout.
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
    HwParamIdNumber = 15,        /* [4] integer */
    HwParamErrorCounters = 20,   /* [24] six 32-bit counters, one per LinBusErr... code in order */
    HwParamBackend = 21,         /* [4] integer, LinBackend... */
    HwParamPort = 22,            /* [256] text: serial port or network interface; empty when simulated */
    HwParamChecksumModels = 23   /* [8] 64-bit mask: bit n set = frame ID n uses the enhanced checksum */
};

/* What drives a channel (HwParamBackend). */
enum { LinBackendSimulated = 0, LinBackendSerial = 1, LinBackendSocketCan = 2 };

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
/* Resets a client of any process: empties its receive queue and sets its transmitted and
 * received message counters to 0. Its channels, filters and status-frames setting stay. */
VORN_API TLinError LIN_ResetClient(TClientHandle client);

/* ---- Further result codes ---- */
enum {
    LinErrIllegalParameter = 1,  /* unknown parameter code or value out of range */
    LinErrBufferTooSmall = 2,    /* the buffer cannot hold the value */
    LinErrNotConnected = 3,      /* the client is not connected to that channel */
    LinErrNoFreeClient = 4,      /* all 255 client handles are in use */
    LinErrNoFreeHardware = 6,    /* a plugged device would need more than the 255 hardware handles */
    LinErrNullPointer = 7,       /* a required pointer argument is null */
    LinErrQueueEmpty = 8,        /* no received message waiting */
    LinErrHardwareInUse = 9,     /* another client initialized the channel differently */
    LinErrBusShorted = 10,       /* the bus is shorted; nothing can be sent */
    LinErrNotInitialized = 11,   /* the channel has not been initialized as master or slave */
    LinErrTransmitQueueFull = 12,
    LinErrDeviceExists = 13,     /* a device with that device number is already plugged */
    LinErrProtocol = 1001,       /* the manager's answer could not be understood */
    LinErrTooManyConnections = 1003, /* the manager refuses another connection of this user
                                      * or process; it is running */
    /* The manager is running but did not answer within the call timeout. The request may
     * still be carried out; its late answer is dropped, never given to another call. */
    LinErrServiceTimeout = 1004
};

/* Channel modes for LIN_InitializeHardware and HwParamMode. */
enum { LinModeNone = 0, LinModeSlave = 1, LinModeMaster = 2 };

/* Received message types (TLinRcvMsg.Type). */
enum {
    LinMsgStandard = 0, /* a frame seen on the bus */
    LinMsgBusState = 1, /* a status frame: the channel's bus state changed (BusState) */
    LinMsgError = 2     /* a status frame: a bus error (ErrorCode) on frame FrameId; BusState is the
                           bus state after it, Length and Data what was received of the frame */
};

/* Bus errors (TLinRcvMsg.ErrorCode of a LinMsgError message; HwParamErrorCounters order). */
enum {
    LinBusErrNoResponse = 1, /* no slave answered a header in time */
    LinBusErrChecksum = 2,   /* the response's checksum did not match */
    LinBusErrParity = 3,     /* a header's protected ID had wrong parity bits */
    LinBusErrFraming = 4,    /* bytes that form no frame: a bad sync byte, a framing error */
    LinBusErrBit = 5,        /* the bus echoed something else than what was sent */
    LinBusErrShorted = 6     /* the bus stayed dominant for longer than a frame */
};
#define LIN_BUS_ERROR_KINDS 6

/* A frame to send: protected ID 0..63 and up to 8 data bytes. */
typedef struct TLinMsg {
    uint8_t FrameId;
    uint8_t Length; /* 0..8 */
    uint8_t Reserved[2];
    uint8_t Data[8];
} TLinMsg;

/* A received frame or status frame. */
typedef struct TLinRcvMsg {
    uint8_t Type; /* LinMsg... */
    uint8_t FrameId;
    uint8_t Length;
    uint8_t BusState; /* for LinMsgBusState */
    THwHandle HwHandle;
    union {
        uint16_t Reserved;
        uint16_t ErrorCode; /* for LinMsgError: LinBusErr... */
    };
    uint8_t Data[8];
    TLinTargetTime TimeStamp; /* end of the frame, target time of the channel's device */
} TLinRcvMsg;

/* One entry of a master's schedule: the frame and the time to the next slot. */
typedef struct TLinScheduleSlot {
    TLinMsg Frame;
    uint32_t DelayMs; /* at least the frame's time on the bus */
} TLinScheduleSlot;

/* Maximum number of slots in a schedule. */
#define LIN_MAX_SCHEDULE_SLOTS 64

/* Kinds of schedule entries (TLinScheduleEntry.Kind). */
enum {
    LinSlotPublish = 0, /* the master sends header and data */
    LinSlotRequest = 1  /* the master sends the header only; a slave answers (Frame.Length: the
                           expected data length, 0 = take what comes) */
};

/* One entry of a schedule that may hold requests (LIN_SetScheduleEx). */
typedef struct TLinScheduleEntry {
    TLinMsg Frame;
    uint32_t DelayMs;
    uint8_t Kind; /* LinSlot... */
    uint8_t Reserved[3];
} TLinScheduleEntry;

/* Checksum models (LIN_SetChecksumModel). IDs 60 and 61 always use the classic checksum. */
enum { LinChecksumClassic = 0, LinChecksumEnhanced = 1 };

/* A device to plug into the manager's hardware (control request). */
typedef struct TLinDeviceConfig {
    int32_t Type;         /* HwParamType, 1..3 known */
    int32_t IdNumber;     /* HwParamIdNumber */
    int32_t DeviceNumber; /* HwParamDeviceNumber, unique among plugged devices */
    int32_t ChannelCount; /* 1..8 */
    char Name[49];        /* HwParamName of its channels, NUL-terminated */
} TLinDeviceConfig;

/* ---- Client functions of a LIN application ---- */
/* Registers a client with a name (cut to 48 bytes) and an optional window handle (0: none). */
VORN_API TLinError LIN_RegisterClient(const char* name, uint64_t windowHandle, TClientHandle* client);
/* Unregisters a client of this process; same as LIN_RemoveClient. */
VORN_API TLinError LIN_UnregisterClient(TClientHandle client);
VORN_API TLinError LIN_ConnectClient(TClientHandle client, THwHandle hw);
VORN_API TLinError LIN_DisconnectClient(TClientHandle client, THwHandle hw);
/* mode: LinModeMaster or LinModeSlave; bitRate 1000..20000, or 0 for a slave (auto baud rate). */
VORN_API TLinError LIN_InitializeHardware(TClientHandle client, THwHandle hw, uint8_t mode,
                                          uint16_t bitRate);
/* Bit n of mask lets frame ID n through to this client; all IDs pass by default. */
VORN_API TLinError LIN_SetClientFilter(TClientHandle client, THwHandle hw, uint64_t mask);
VORN_API TLinError LIN_Write(TClientHandle client, THwHandle hw, const TLinMsg* msg);
/* Most frames one LIN_WriteFrames call takes: the size of a channel's send queue. */
#define LIN_MAX_WRITE_FRAMES 64
/* Queues count frames (1..LIN_MAX_WRITE_FRAMES) on hw in one request, in order, each as
 * LIN_Write would: a client writing at a rate pays one round trip per batch, not per frame.
 * The results are LIN_Write's. Whatever would refuse one frame refuses the whole batch and
 * queues nothing (a frame with an ID over 63, a length of 0 or over 8, or a diagnostic
 * frame 0x3C/0x3D of other than 8 bytes: LinErrIllegalParameter).
 * When the send queue fills up, the frames that fit are queued and the call answers
 * LinErrTransmitQueueFull. *written (when not null) receives the number queued: count on
 * success, 0 on any error other than LinErrTransmitQueueFull, and also 0 on
 * LinErrServiceTimeout, though the request may still be carried out. */
VORN_API TLinError LIN_WriteFrames(TClientHandle client, THwHandle hw, const TLinMsg* msgs,
                                   uint16_t count, uint16_t* written);
/* Replaces the master's schedule on hw; count 0 stops it. */
VORN_API TLinError LIN_SetSchedule(TClientHandle client, THwHandle hw,
                                   const TLinScheduleSlot* slots, uint16_t count);
/* Takes the oldest received message; LinErrQueueEmpty when there is none. */
VORN_API TLinError LIN_Read(TClientHandle client, TLinRcvMsg* msg);

/* ---- Waiting for received messages ---- */
/* A descriptor of this process's client that becomes readable (poll, epoll, select, a Qt
 * socket notifier) when messages wait in its receive queue, when the manager goes away, and
 * when a channel the client is connected to was unplugged (LinErrQueueEmpty then; look at
 * the channels, e.g. LIN_GetStatus answers LinErrBadHandle). Once it is readable, call LIN_Read until it answers LinErrQueueEmpty (the descriptor is
 * re-armed then) or an error. The library owns the descriptor: do not read or close it. It
 * stays valid until the client is unregistered or a call answers LinErrServiceUnavailable.
 * LinErrBadHandle: no client of this process; LinErrIllegalParameter: its queue is not
 * shared with this process (a forwarded socket): poll LIN_Read instead. */
VORN_API TLinError LIN_GetReceiveEvent(TClientHandle client, int32_t* descriptor);

/* ---- Waiting for the manager ---- */
/* How long every call of this process waits for a manager that is running but does not
 * answer, in milliseconds: 1..3600000, or 0 for the default: $VORN_CALL_TIMEOUT_MS when set
 * to such a number, else 30000. A value over 3600000 gives LinErrIllegalParameter. A caller
 * that must never wait long (a user interface) sets a short one; a LIN application keeps the
 * default, so a busy machine costs it no call. */
VORN_API TLinError LIN_SetCallTimeout(uint32_t milliseconds);
VORN_API TLinError LIN_GetCallTimeout(uint32_t* milliseconds);
/* How long the manager has given no sign of life, in milliseconds: the age of the last
 * heartbeat of its shared state, or of this process's oldest request it has not answered
 * yet; 0 while it answers. Never waits and never connects. */
VORN_API TLinError LIN_GetServiceSilence(uint32_t* milliseconds);
/* For a thread that must never wait on the manager (a user interface's), on = 1: on the calling
 * thread the read-only calls (the monitor's queries, LIN_GetChangeCounter) answer from the
 * manager's mapped snapshot or from the last copy of it as it stands, never fetch a copy,
 * connect or ask, and answer LinErrServiceUnavailable while the library holds no snapshot;
 * LIN_GetChangeEvent answers LinErrIllegalParameter at once where no snapshot is mapped.
 * Another thread keeps the copy fresh: its LIN_GetVersion checks the manager and fetches a
 * copy where copies are used (one round trip). Commands still go over the socket. on = 0 (the
 * default) undoes it; other values give LinErrIllegalParameter. */
VORN_API TLinError LIN_SetThreadNeverWaits(uint32_t on);

/* ---- Watching for changes ---- */
/* A counter the manager increases whenever a client registers or leaves, connects or
 * disconnects, a device is plugged or unplugged, or a channel's mode changes. While the
 * library maps the manager's snapshot it is read from there (at most one hang-up check of the
 * connection, a poll, every 20 ms; one read more once LIN_GetChangeEvent was called), so a
 * monitor can look at it often and rescan only when it moved. Where the snapshot comes as
 * copies (a forwarded socket) it is the last copy's value, and without any snapshot one round
 * trip. Its value means nothing by itself and starts again with each manager. */
VORN_API TLinError LIN_GetChangeCounter(uint32_t* counter);
/* A descriptor that becomes readable (poll, epoll, select, a Qt socket notifier) when the
 * change counter moved and when the manager goes away: a watcher waits on it instead of
 * looking at the counter periodically. Once it is readable, call LIN_GetChangeCounter: that
 * re-arms it (a change after that call makes it readable again). A new descriptor is readable
 * at once, so a change made before the watcher had it is not missed. If it stays readable, the
 * manager went away or the connection was renewed: call LIN_GetChangeEvent again, which
 * answers the same descriptor while it serves, else a new one or an error. The library owns
 * the descriptor: do not read or close it; one it replaced is closed. LinErrIllegalParameter:
 * the manager cannot pass descriptors to this process (a forwarded socket); a manager that
 * does not know this call closes the connection (LinErrServiceUnavailable). Then look at
 * LIN_GetChangeCounter periodically instead. */
VORN_API TLinError LIN_GetChangeEvent(int32_t* descriptor);

/* ---- The frame model: requests, responses, checksums ---- */
/* A master sends the header of frameId only; a slave's response entry (this channel's, or a
 * node's on the wire) answers it and every client whose filter passes the ID receives the
 * frame, the requester included. length: the expected data length 1..8 (8 for 0x3C and
 * 0x3D), or 0 to take what comes. Without an answer, status-frame clients get a LinMsgError LinBusErrNoResponse. */
VORN_API TLinError LIN_RequestFrame(TClientHandle client, THwHandle hw, uint8_t frameId,
                                    uint8_t length);
/* Like LIN_SetSchedule, with entries that may be requests. */
VORN_API TLinError LIN_SetScheduleEx(TClientHandle client, THwHandle hw,
                                     const TLinScheduleEntry* entries, uint16_t count);
/* Puts an entry into the channel's response table: the channel answers the header of
 * response->FrameId with response->Data (Length 1..8; 8 for 0x3C and 0x3D) for as long as the client stays
 * connected. A later entry for the same ID replaces it. */
VORN_API TLinError LIN_SetResponse(TClientHandle client, THwHandle hw, const TLinMsg* response);
/* Removes the response entry of frameId (LinErrIllegalParameter when there is none). */
VORN_API TLinError LIN_RemoveResponse(TClientHandle client, THwHandle hw, uint8_t frameId);
/* Chooses the checksum of frameId on the channel: LinChecksumClassic (over the data) or
 * LinChecksumEnhanced (over protected ID and data, the default for IDs 0..59). */
VORN_API TLinError LIN_SetChecksumModel(TClientHandle client, THwHandle hw, uint8_t frameId,
                                        uint8_t model);

/* ---- Control requests of the simulated hardware (tests, demos) ---- */
VORN_API TLinError LIN_CtlPlugDevice(const TLinDeviceConfig* device);
VORN_API TLinError LIN_CtlUnplugDevice(int32_t deviceNumber);
VORN_API TLinError LIN_CtlShortBus(THwHandle hw);
VORN_API TLinError LIN_CtlClearBus(THwHandle hw);

#ifdef __cplusplus
}
#endif

#endif /* VORN_API_H */
