// The C entry points. The read-only queries are answered from the manager's
// shared-memory snapshot when the link has one; the rest, and the queries the
// snapshot cannot answer, build one request, send it through the manager link
// and copy the answer into the caller's buffers, never past the sizes the
// caller gave and only when the whole answer made sense.
#include "linapi/VornApi.h"

#include "linapi/ChangeEvent.h"
#include "linapi/ClientQueues.h"
#include "linapi/ManagerLink.h"
#include "linapi/ParamAnswer.h"
#include "linapi/Protocol.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

using vorn::wire::Op;
using vorn::wire::PayloadReader;
using vorn::wire::PayloadWriter;

namespace {

using Payload = std::vector<uint8_t>;

// An answer is used only when all of it makes sense: a command's answer is
// its result alone, and each query checks that its data ends where it should.
TLinError call(Op op, const Payload& request, Payload* answer = nullptr) {
    Payload ignored;
    try {
        const TLinError result = vorn::managerLink().call(op, request, answer ? answer : &ignored);
        // When the caller wants no answer, any bytes the manager sends back make the reply
        // unsound. With an answer buffer, ignored stays empty and the manager's result passes
        // through unchanged, so the caller can check the data.
        return ignored.empty() ? result : TLinError(LinErrProtocol);
    } catch (...) {
        // Out of memory or similar: the C interface never throws.
        return LinErrProtocol;
    }
}

// Answers a read-only query from the snapshot: the query's outcome, or
// nothing when the caller has to ask over the socket.
template <typename Query>
std::optional<TLinError> fromSnapshot(Query&& query, bool serviceCheck = false) {
    try {
        // Any exception while reaching the snapshot becomes nullopt, so the entry point falls back
        // to the socket rather than failing. serviceCheck is passed through unchanged, and only
        // LIN_GetVersion sets it.
        return vorn::managerLink().readSnapshot(query, serviceCheck);
    } catch (...) {
        return std::nullopt;
    }
}

uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Same clock and unit as the snapshot reader's nowUs; for example 5 s and 2,500,000 ns give
    // 5,002,500 µs.
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

// Copies a parameter's value blob into the caller's buffer once it passed
// the checks of its code.
TLinError copyParamAnswer(TLinError result, const Payload& answer, vorn::ParamOwner owner,
                          uint16_t code, void* buffer, uint16_t size) {
    if (result != LinErrOk) {
        return result;
    }
    PayloadReader reader(answer);
    // The value arrives as one blob. Trailing bytes after it, or a blob that the code's checks
    // reject against the caller's size, leave the buffer untouched.
    const Payload value = reader.blob();
    if (!reader.atEnd() ||
        !vorn::isSoundParamValue(owner, code, value.data(), value.size(), size)) {
        return LinErrProtocol;
    }
    // An empty value copies nothing, so no empty vector's data pointer is handed to memcpy.
    if (!value.empty()) {
        std::memcpy(buffer, value.data(), value.size());
    }
    return LinErrOk;
}

Payload handlePair(TClientHandle client, THwHandle hw) {
    // Every command about a client's channel starts with this prefix: the client as one byte, then
    // the hardware as two. Callers append their own fields after it.
    Payload request;
    PayloadWriter w(request);
    w.u8(client);
    w.u16(hw);
    return request;
}

// Requests about a channel alone carry just its two-byte handle.
Payload hwOnly(THwHandle hw) {
    Payload request;
    PayloadWriter(request).u16(hw);
    return request;
}

void writeFrame(PayloadWriter& w, const TLinMsg& msg) {
    // The whole Data array is written whatever Length says, so every frame has the same size on
    // the wire; Length is not checked here.
    w.u8(msg.FrameId);
    w.u8(msg.Length);
    w.raw(msg.Data, sizeof msg.Data);
}

// A request about a client's channel followed by a counted list of entries. Nothing is
// sent for a null list or for more entries than the request may carry.
template <typename Entry, typename WriteEntry>
TLinError countedRequest(TClientHandle client, THwHandle hw, const Entry* entries, uint16_t count,
                         uint16_t maxCount, WriteEntry writeEntry, Payload* request) {
    // A null list is accepted only with count 0, which sends an empty list. The null check comes
    // first, so a null list with too many entries reports LinErrNullPointer.
    if (!entries && count > 0) {
        return LinErrNullPointer;
    }
    if (count > maxCount) {
        return LinErrIllegalParameter;
    }
    *request = handlePair(client, hw);
    PayloadWriter w(*request);
    w.u16(count);
    for (uint16_t i = 0; i < count; ++i) {
        writeEntry(w, entries[i]);
    }
    return LinErrOk;
}

// A schedule of either slot layout: each entry's frame and delay, then what `writeTail`
// adds of its own.
template <typename Entry, typename WriteTail>
TLinError sendSchedule(Op op, TClientHandle client, THwHandle hw, const Entry* entries,
                       uint16_t count, WriteTail writeTail) {
    Payload request;
    // Schedules are limited to LIN_MAX_SCHEDULE_SLOTS entries, and a refused list never reaches
    // call().
    const TLinError refused = countedRequest(
        client, hw, entries, count, LIN_MAX_SCHEDULE_SLOTS,
        [&](PayloadWriter& w, const Entry& entry) {
            // Each entry is its frame, its delay as four bytes, then the layout's own tail:
            // nothing for TLinScheduleSlot, the Kind byte for TLinScheduleEntry.
            writeFrame(w, entry.Frame);
            w.u32(entry.DelayMs);
            writeTail(w, entry);
        },
        &request);
    return refused != LinErrOk ? refused : call(op, request);
}

// The manager decides about every frame; the library only keeps a batch within
// one message. *queued is set only from an answer that makes sense.
TLinError writeFrames(TClientHandle client, THwHandle hw, const TLinMsg* msgs, uint16_t count,
                      uint16_t* queued) {
    Payload request;
    // Frame batches are capped at LIN_MAX_WRITE_FRAMES, and a refusal from countedRequest returns
    // before anything is sent.
    if (const TLinError refused = countedRequest(client, hw, msgs, count, LIN_MAX_WRITE_FRAMES,
                                                 writeFrame, &request);
        refused != LinErrOk) {
        return refused;
    }
    Payload answer;
    const TLinError result = call(Op::WriteFrames, request, &answer);
    // This is checked before parsing. A result at or above LinErrProtocol in the enum's order,
    // with no answer bytes, has no count to read, and *queued keeps the value the caller set.
    if (answer.empty() && result >= LinErrProtocol) {
        return result; // decided here, not by the manager: nothing was counted
    }
    PayloadReader r(answer);
    const uint16_t counted = r.u16();
    // The count must agree with the result: Ok means all were queued, a full queue means fewer,
    // and anything else means none. With count 5, Ok with 5 or TransmitQueueFull with 3 pass;
    // TransmitQueueFull with 5 or Ok with 4 yields LinErrProtocol.
    const bool sound = r.atEnd() && (result == LinErrOk                  ? counted == count
                                     : result == LinErrTransmitQueueFull ? counted < count
                                                                         : counted == 0);
    if (!sound) {
        return LinErrProtocol;
    }
    *queued = counted;
    return result;
}

} // namespace

extern "C" {

TLinError LIN_GetVersion(TLinVersion* version) {
    if (!version) {
        return LinErrNullPointer;
    }
    const auto fromMemory =
        fromSnapshot([&](const vorn::SnapshotReader& s) { return s.version(version); }, true);
    // A snapshot answer, success or error, is final; only nullopt falls through to the socket.
    if (fromMemory) {
        return *fromMemory;
    }
    Payload answer;
    const TLinError result = call(Op::GetVersion, {}, &answer);
    if (result != LinErrOk) {
        return result;
    }
    PayloadReader r(answer);
    // The fields are filled into a local first, so *version is written only after all four fields
    // and the end check pass.
    TLinVersion v{};
    v.Major = r.u16();
    v.Minor = r.u16();
    v.Revision = r.u16();
    v.Build = r.u16();
    if (!r.atEnd()) {
        return LinErrProtocol;
    }
    *version = v;
    return LinErrOk;
}

TLinError LIN_GetAvailableHardware(THwHandle* buffer, uint16_t bufferSize, int32_t* count) {
    if (!buffer || !count) {
        return LinErrNullPointer;
    }
    const auto fromMemory = fromSnapshot([&](const vorn::SnapshotReader& s) {
        return s.availableHardware(buffer, bufferSize, count);
    });
    if (fromMemory) {
        return *fromMemory;
    }
    Payload answer;
    const TLinError result = call(Op::GetAvailableHardware, {}, &answer);
    if (result != LinErrOk) {
        return result;
    }
    PayloadReader r(answer);
    // The leading u16 is the total. For total 3, the answer must then be exactly sizeof(uint16_t)
    // plus 3 times sizeof(THwHandle) bytes, so a short or padded answer is refused.
    const uint16_t total = r.u16();
    // An answer whose count differs from the handles it carries leaves the buffer alone.
    if (answer.size() != sizeof total + size_t(total) * sizeof(THwHandle)) {
        return LinErrProtocol;
    }
    // bufferSize counts bytes, so fits is a count of handles: with two-byte handles, a 6-byte
    // buffer gives 3. *count reports this number, not total.
    const uint16_t fits = std::min<uint16_t>(total, bufferSize / sizeof(THwHandle));
    std::vector<THwHandle> handles(total);
    for (THwHandle& h : handles) {
        h = r.u16();
        // A zero handle, or one above kMaxHwHandle, rejects the whole list before the buffer is
        // touched.
        if (h == 0 || h > vorn::kMaxHwHandle) {
            return LinErrProtocol; // no such handle in the API: a forged list
        }
    }
    std::memcpy(buffer, handles.data(), handles.size() * sizeof(THwHandle));
    *count = fits;
    return LinErrOk;
}

TLinError LIN_GetHardwareParam(THwHandle hw, uint16_t param, void* buffer, uint16_t bufferSize) {
    if (!buffer) {
        return LinErrNullPointer;
    }
    const auto fromMemory = fromSnapshot([&](const vorn::SnapshotReader& s) {
        return s.hardwareParam(hw, param, buffer, bufferSize);
    });
    if (fromMemory) {
        return *fromMemory;
    }
    // The manager is told bufferSize, and copyParamAnswer checks the returned value against that
    // same size before copying.
    Payload request;
    PayloadWriter w(request);
    w.u16(hw);
    w.u16(param);
    w.u16(bufferSize);
    Payload answer;
    const TLinError result = call(Op::GetHardwareParam, request, &answer);
    return copyParamAnswer(result, answer, vorn::ParamOwner::Hardware, param, buffer, bufferSize);
}

TLinError LIN_GetClientParam(TClientHandle client, uint16_t param, void* buffer,
                             uint16_t bufferSize) {
    if (!buffer) {
        return LinErrNullPointer;
    }
    // The owner's own reads are in its ring before the manager notices them.
    if (param == ClientParamReceiveQueueCount && bufferSize >= sizeof(int32_t)) {
        // When waiting() has no value for this client, or the buffer is under four bytes, the
        // query goes on to the snapshot and then to the socket.
        if (const auto waiting = vorn::clientQueues().waiting(client)) {
            const auto count = static_cast<int32_t>(*waiting);
            std::memcpy(buffer, &count, sizeof count);
            return LinErrOk;
        }
    }
    const auto fromMemory = fromSnapshot([&](const vorn::SnapshotReader& s) {
        return s.clientParam(client, param, buffer, bufferSize);
    });
    if (fromMemory) {
        return *fromMemory;
    }
    Payload request;
    PayloadWriter w(request);
    w.u8(client);
    w.u16(param);
    w.u16(bufferSize);
    Payload answer;
    const TLinError result = call(Op::GetClientParam, request, &answer);
    return copyParamAnswer(result, answer, vorn::ParamOwner::Client, param, buffer, bufferSize);
}

TLinError LIN_SetClientParam(TClientHandle client, uint16_t param, uint32_t value) {
    // Nothing is checked here; the result comes straight from call(), which also refuses any
    // answer bytes.
    Payload request;
    PayloadWriter w(request);
    w.u8(client);
    w.u16(param);
    w.u32(value);
    return call(Op::SetClientParam, request);
}

TLinError LIN_GetStatus(THwHandle hw, TLinStatusRecord* status) {
    if (!status) {
        return LinErrNullPointer;
    }
    const auto fromMemory =
        fromSnapshot([&](const vorn::SnapshotReader& s) { return s.status(hw, status); });
    if (fromMemory) {
        return *fromMemory;
    }
    Payload answer;
    const TLinError result = call(Op::GetStatus, hwOnly(hw), &answer);
    if (result != LinErrOk) {
        return result;
    }
    PayloadReader r(answer);
    // The answer is three single bytes (Mode, BusState, FreeSendQueue) and a two-byte HwHandle,
    // five in all; anything longer is refused.
    TLinStatusRecord record{};
    record.Mode = r.u8();
    record.BusState = r.u8();
    record.FreeSendQueue = r.u8();
    record.HwHandle = r.u16();
    if (!r.atEnd()) {
        return LinErrProtocol;
    }
    *status = record;
    return LinErrOk;
}

TLinError LIN_GetTargetTime(THwHandle hw, TLinTargetTime* targetTime) {
    if (!targetTime) {
        return LinErrNullPointer;
    }
    const auto fromMemory = fromSnapshot([&](const vorn::SnapshotReader& s) {
        // The current CLOCK_MONOTONIC time in microseconds is taken inside the query, as the
        // reader's targetTime expects.
        return s.targetTime(hw, monotonicMicroseconds(), targetTime);
    });
    if (fromMemory) {
        return *fromMemory;
    }
    Payload answer;
    const TLinError result = call(Op::GetTargetTime, hwOnly(hw), &answer);
    if (result != LinErrOk) {
        return result;
    }
    PayloadReader r(answer);
    // The socket answer is a single eight-byte value and nothing else.
    const uint64_t value = r.u64();
    if (!r.atEnd()) {
        return LinErrProtocol;
    }
    *targetTime = value;
    return LinErrOk;
}

TLinError LIN_IdentifyHardware(THwHandle hw) {
    return call(Op::IdentifyHardware, hwOnly(hw));
}

TLinError LIN_ResetHardware(TClientHandle client, THwHandle hw) {
    return call(Op::ResetHardware, handlePair(client, hw));
}

TLinError LIN_RemoveClient(TClientHandle client) {
    Payload request;
    PayloadWriter(request).u8(client);
    const TLinError result = call(Op::RemoveClient, request);
    // The local queues are dropped both on success and when the manager reports the handle bad;
    // any other failure keeps them.
    if (result == LinErrOk || result == LinErrBadHandle) {
        vorn::clientQueues().forget(client);
    }
    return result;
}

TLinError LIN_ResetClient(TClientHandle client) {
    Payload request;
    PayloadWriter(request).u8(client);
    return call(Op::ResetClient, request);
}

TLinError LIN_RegisterClient(const char* name, uint64_t windowHandle, TClientHandle* client) {
    if (!name || !client) {
        return LinErrNullPointer;
    }
    // Names longer than kMaxNameLength are cut to that length, and strnlen never reads past that
    // many bytes, even without a terminator.
    const std::string_view text(name, strnlen(name, vorn::wire::kMaxNameLength));
    Payload request;
    PayloadWriter w(request);
    w.text(text);
    w.u64(windowHandle);
    Payload answer;
    const TLinError result = call(Op::RegisterClient, request, &answer);
    if (result != LinErrOk) {
        return result;
    }
    PayloadReader r(answer);
    const uint8_t handle = r.u8();
    // A zero handle or trailing bytes count as a protocol error, so *client is written only with a
    // nonzero handle.
    if (!r.atEnd() || handle == 0) {
        return LinErrProtocol;
    }
    *client = handle;
    return LinErrOk;
}

TLinError LIN_UnregisterClient(TClientHandle client) {
    // Same request and same queue cleanup as LIN_RemoveClient.
    return LIN_RemoveClient(client);
}

TLinError LIN_ConnectClient(TClientHandle client, THwHandle hw) {
    return call(Op::ConnectClient, handlePair(client, hw));
}

TLinError LIN_DisconnectClient(TClientHandle client, THwHandle hw) {
    return call(Op::DisconnectClient, handlePair(client, hw));
}

TLinError LIN_InitializeHardware(TClientHandle client, THwHandle hw, uint8_t mode,
                                 uint16_t bitRate) {
    // Mode as one byte and bit rate as two follow the handle pair; neither is checked here.
    Payload request = handlePair(client, hw);
    PayloadWriter w(request);
    w.u8(mode);
    w.u16(bitRate);
    return call(Op::InitializeHardware, request);
}

TLinError LIN_SetClientFilter(TClientHandle client, THwHandle hw, uint64_t mask) {
    Payload request = handlePair(client, hw);
    PayloadWriter(request).u64(mask);
    return call(Op::SetClientFilter, request);
}

TLinError LIN_Write(TClientHandle client, THwHandle hw, const TLinMsg* msg) {
    // Only the pointer is checked here; the frame's fields are sent as they are.
    if (!msg) {
        return LinErrNullPointer;
    }
    Payload request = handlePair(client, hw);
    PayloadWriter w(request);
    writeFrame(w, *msg);
    return call(Op::Write, request);
}

TLinError LIN_WriteFrames(TClientHandle client, THwHandle hw, const TLinMsg* msgs, uint16_t count,
                          uint16_t* written) {
    // This stays zero unless writeFrames accepted an answer, so written reports 0 after a local
    // refusal; written itself may be null.
    uint16_t queued = 0;
    const TLinError result = writeFrames(client, hw, msgs, count, &queued);
    if (written) {
        *written = queued;
    }
    return result;
}

TLinError LIN_SetSchedule(TClientHandle client, THwHandle hw, const TLinScheduleSlot* slots,
                          uint16_t count) {
    return sendSchedule(Op::SetSchedule, client, hw, slots, count,
                        [](PayloadWriter&, const TLinScheduleSlot&) {});
}

TLinError LIN_SetScheduleEx(TClientHandle client, THwHandle hw, const TLinScheduleEntry* entries,
                            uint16_t count) {
    return sendSchedule(Op::SetScheduleEx, client, hw, entries, count,
                        [](PayloadWriter& w, const TLinScheduleEntry& entry) { w.u8(entry.Kind); });
}

TLinError LIN_RequestFrame(TClientHandle client, THwHandle hw, uint8_t frameId, uint8_t length) {
    Payload request = handlePair(client, hw);
    PayloadWriter w(request);
    w.u8(frameId);
    w.u8(length);
    return call(Op::RequestFrame, request);
}

// The response frame goes out in the same fixed layout as LIN_Write.
TLinError LIN_SetResponse(TClientHandle client, THwHandle hw, const TLinMsg* response) {
    if (!response) {
        return LinErrNullPointer;
    }
    Payload request = handlePair(client, hw);
    PayloadWriter w(request);
    writeFrame(w, *response);
    return call(Op::SetResponse, request);
}

TLinError LIN_RemoveResponse(TClientHandle client, THwHandle hw, uint8_t frameId) {
    Payload request = handlePair(client, hw);
    PayloadWriter(request).u8(frameId);
    return call(Op::RemoveResponse, request);
}

TLinError LIN_SetChecksumModel(TClientHandle client, THwHandle hw, uint8_t frameId,
                               uint8_t model) {
    Payload request = handlePair(client, hw);
    PayloadWriter w(request);
    w.u8(frameId);
    w.u8(model);
    return call(Op::SetChecksumModel, request);
}

TLinError LIN_Read(TClientHandle client, TLinRcvMsg* msg) {
    if (!msg) {
        return LinErrNullPointer;
    }
    try {
        // A value from the ring, data or error, is final. The socket is asked only when read()
        // gives nothing or throws.
        if (const auto fromRing = vorn::clientQueues().read(client, msg)) {
            return *fromRing;
        }
    } catch (...) {
        // Out of memory: the socket still answers.
    }
    Payload request;
    PayloadWriter(request).u8(client);
    Payload answer;
    const TLinError result = call(Op::Read, request, &answer);
    if (result != LinErrOk) {
        return result;
    }
    PayloadReader r(answer);
    // Fields are read in wire order into a local record: four single bytes, HwHandle, the raw Data
    // array, an eight-byte TimeStamp and a two-byte ErrorCode. *msg is assigned only if nothing is
    // left over.
    TLinRcvMsg m{};
    m.Type = r.u8();
    m.FrameId = r.u8();
    m.Length = r.u8();
    m.BusState = r.u8();
    m.HwHandle = r.u16();
    r.raw(m.Data, sizeof m.Data);
    m.TimeStamp = r.u64();
    m.ErrorCode = r.u16();
    if (!r.atEnd()) {
        return LinErrProtocol;
    }
    *msg = m;
    return LinErrOk;
}

TLinError LIN_SetCallTimeout(uint32_t milliseconds) {
    // setCallTimeout decides which values it takes, and a refusal becomes LinErrIllegalParameter.
    return vorn::managerLink().setCallTimeout(milliseconds) ? TLinError(LinErrOk)
                                                            : TLinError(LinErrIllegalParameter);
}

TLinError LIN_GetCallTimeout(uint32_t* milliseconds) {
    if (!milliseconds) {
        return LinErrNullPointer;
    }
    *milliseconds = vorn::managerLink().callTimeout();
    return LinErrOk;
}

TLinError LIN_SetThreadNeverWaits(uint32_t on) {
    // Only 0 and 1 are accepted, so a stray flag such as 2 is refused instead of being read as on.
    if (on > 1) {
        return LinErrIllegalParameter;
    }
    vorn::SocketManagerLink::setThreadNeverWaits(on != 0);
    return LinErrOk;
}

TLinError LIN_GetServiceSilence(uint32_t* milliseconds) {
    if (!milliseconds) {
        return LinErrNullPointer;
    }
    // A failure to read the silence reports 0 with LinErrOk rather than an error.
    try {
        *milliseconds = vorn::managerLink().silenceMs();
    } catch (...) {
        *milliseconds = 0;
    }
    return LinErrOk;
}

TLinError LIN_GetChangeCounter(uint32_t* counter) {
    if (!counter) {
        return LinErrNullPointer;
    }
    std::optional<TLinError> fromMemory;
    try {
        vorn::changeEvent().acknowledge(); // first: a change after the read wakes the waiter
        // An exception from acknowledge or from the read leaves fromMemory empty, and the counter
        // is then asked for over the socket.
        fromMemory = vorn::managerLink().readChangeCounter(counter);
    } catch (...) {
    }
    if (fromMemory) {
        return *fromMemory;
    }
    Payload answer;
    const TLinError result = call(Op::GetChangeCounter, {}, &answer);
    if (result != LinErrOk) {
        return result;
    }
    PayloadReader r(answer);
    const uint32_t value = r.u32();
    // Both the reader's ok() state and the end of the answer are checked before *counter is
    // written.
    if (!r.ok() || !r.atEnd()) {
        return LinErrProtocol;
    }
    *counter = value;
    return LinErrOk;
}

TLinError LIN_GetChangeEvent(int32_t* descriptor) {
    if (!descriptor) {
        return LinErrNullPointer;
    }
    try {
        // Asking is a round trip, and without a mapping no descriptor comes through (a
        // forwarded socket): a thread that never waits looks at the counter instead.
        if (vorn::SocketManagerLink::threadNeverWaits() && !vorn::managerLink().snapshotMapped()) {
            return LinErrIllegalParameter;
        }
        return vorn::changeEvent().descriptor(descriptor);
    } catch (...) {
        // Exceptions become LinErrProtocol, as in call().
        return LinErrProtocol;
    }
}

TLinError LIN_GetReceiveEvent(TClientHandle client, int32_t* descriptor) {
    if (!descriptor) {
        return LinErrNullPointer;
    }
    try {
        // Descriptor lookup belongs to the client queues, and exceptions map to LinErrProtocol.
        return vorn::clientQueues().waitDescriptor(client, descriptor);
    } catch (...) {
        return LinErrProtocol;
    }
}

TLinError LIN_CtlPlugDevice(const TLinDeviceConfig* device) {
    if (!device) {
        return LinErrNullPointer;
    }
    Payload request;
    PayloadWriter w(request);
    w.u32(static_cast<uint32_t>(device->Type));
    w.u32(static_cast<uint32_t>(device->IdNumber));
    w.u32(static_cast<uint32_t>(device->DeviceNumber));
    w.u32(static_cast<uint32_t>(device->ChannelCount));
    // The name is cut before the field's last byte, so an unterminated Name array is never read
    // past its end.
    w.text(std::string_view(device->Name, strnlen(device->Name, sizeof device->Name - 1)));
    return call(Op::CtlPlugDevice, request);
}

TLinError LIN_CtlUnplugDevice(int32_t deviceNumber) {
    Payload request;
    // The signed device number is sent as its uint32_t bit pattern, so -1 arrives as 0xFFFFFFFF.
    PayloadWriter(request).u32(static_cast<uint32_t>(deviceNumber));
    return call(Op::CtlUnplugDevice, request);
}

TLinError LIN_CtlShortBus(THwHandle hw) {
    return call(Op::CtlShortBus, hwOnly(hw));
}

TLinError LIN_CtlClearBus(THwHandle hw) {
    return call(Op::CtlClearBus, hwOnly(hw));
}

} // extern "C"
