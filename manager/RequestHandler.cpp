/*
 * Turns one request message into registry calls and builds its answer: a 32-bit result code
 * followed by op-specific data. Each case reads its fields in a fixed order, checks that no bytes
 * remain, then calls the LinRegistry and writes its output into a separate buffer. That buffer is
 * appended after the code only at the end. An empty RequestOutcome, with no answer, marks a
 * malformed request. Ops acting on a client handle first check that the handle is not registered
 * by another connection.
 */
#include "manager/RequestHandler.h"

#include <cstring>

namespace vorn {
namespace {

using wire::Op;
using wire::PayloadReader;
using wire::PayloadWriter;

// Reported on the wire by GetVersion and in process by managerVersion().
constexpr uint16_t kVersionMajor = 3;
constexpr uint16_t kVersionMinor = 0;
constexpr uint16_t kVersionRevision = 0;
constexpr uint16_t kVersionBuild = 1;
// What a connection hears about a client registered by another when it tries to act as it.
constexpr TLinError kNotOwnClient = LinErrBadHandle;

// A frame is an id, a length, then always a block the full size of frame.data whatever the length
// says. Other BusFrame fields keep their defaults, so callers stamp queuedUs themselves.
BusFrame readFrame(PayloadReader& r) {
    BusFrame frame;
    frame.id = r.u8();
    frame.length = r.u8();
    r.raw(frame.data, sizeof frame.data);
    return frame;
}

// A schedule's slots, each with its kind (publish or request) when withKinds. False for more
// slots than a schedule may have; *kindsKnown false when a kind is neither.
bool readSchedule(PayloadReader& r, bool withKinds, std::vector<ScheduleSlot>* slots,
                  bool* kindsKnown) {
    // The count is bounded before the resize, so a peer cannot force a large allocation. A count
    // above LIN_MAX_SCHEDULE_SLOTS returns false before any slot is read.
    const uint16_t count = r.u16();
    if (count > LIN_MAX_SCHEDULE_SLOTS) {
        return false;
    }
    slots->resize(count);
    for (ScheduleSlot& slot : *slots) {
        slot.frame = readFrame(r);
        slot.delayMs = r.u32();
        if (withKinds) {
            const uint8_t kind = r.u8();
            // Any kind byte other than LinSlotRequest makes a publish slot. An unknown value also
            // clears kindsKnown, so the caller refuses the schedule instead of applying it.
            slot.frame.request = kind == LinSlotRequest;
            *kindsKnown = *kindsKnown && (kind == LinSlotPublish || kind == LinSlotRequest);
        }
    }
    return true;
}

} // namespace

TLinVersion managerVersion() {
    return TLinVersion{kVersionMajor, kVersionMinor, kVersionRevision, kVersionBuild};
}

RequestOutcome RequestHandler::handle(const wire::Message& request, const Requester& from,
                                      uint64_t nowUs) {
    // Two buffers: data collects op-specific fields through w, and the answer built at the end
    // puts the result code in front of them.
    PayloadReader r(request.payload);
    std::vector<uint8_t> data;
    PayloadWriter w(data);
    TLinError result = LinErrOk;
    RequestOutcome outcome;
    // A handle counts as this connection's own unless isClientOfAnother reports it as belonging to
    // a different connection.
    const auto own = [&](TClientHandle client) {
        return !m_registry.isClientOfAnother(client, from.connection);
    };

    // Op values outside the enum fall to the default case and get no answer.
    switch (static_cast<Op>(request.op)) {
    case Op::GetVersion:
        w.u16(kVersionMajor);
        w.u16(kVersionMinor);
        w.u16(kVersionRevision);
        w.u16(kVersionBuild);
        break;
    case Op::GetAvailableHardware: {
        const auto handles = m_registry.availableHardware();
        w.u16(static_cast<uint16_t>(handles.size()));
        for (THwHandle h : handles) {
            w.u16(h);
        }
        break;
    }
    case Op::GetHardwareParam: {
        const THwHandle hw = r.u16();
        const uint16_t code = r.u16();
        const uint16_t size = r.u16();
        std::vector<uint8_t> value;
        // Checking atEnd before the registry call means a malformed request changes no state; only
        // valid requests reach the registry.
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.hardwareParam(hw, code, size, &value);
        // The value blob is written even when result is an error, so every answer to this op has
        // the same shape.
        w.blob(value.data(), value.size());
        break;
    }
    case Op::GetClientParam: {
        const TClientHandle client = r.u8();
        const uint16_t code = r.u16();
        const uint16_t size = r.u16();
        std::vector<uint8_t> value;
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.clientParam(client, code, size, &value);
        w.blob(value.data(), value.size());
        break;
    }
    case Op::SetClientParam: {
        const TClientHandle client = r.u8();
        const uint16_t code = r.u16();
        const uint32_t value = r.u32();
        if (!r.atEnd()) {
            return {};
        }
        // No own() check here; the requester is passed to the registry, which receives the
        // ownership decision.
        result = m_registry.setClientParam(client, code, value, nowUs, from);
        break;
    }
    case Op::GetStatus: {
        // The record starts zeroed, so a failed lookup still answers with zero fields after its
        // error code.
        TLinStatusRecord record{};
        const THwHandle hw = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.status(hw, nowUs, &record);
        w.u8(record.Mode);
        w.u8(record.BusState);
        w.u8(record.FreeSendQueue);
        w.u16(record.HwHandle);
        break;
    }
    case Op::GetTargetTime: {
        uint64_t time = 0;
        const THwHandle hw = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.targetTime(hw, nowUs, &time);
        w.u64(time);
        break;
    }
    case Op::IdentifyHardware: {
        const THwHandle hw = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.identify(hw);
        break;
    }
    case Op::ResetHardware: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.resetHardware(client, hw, nowUs, from);
        break;
    }
    case Op::RemoveClient: {
        ConnectionId owner = 0;
        const TClientHandle client = r.u8();
        if (!r.atEnd()) {
            return {};
        }
        // owner receives the connection that registered the client. If that was another connection
        // and it now has no clients, the outcome asks the server to close it.
        result = m_registry.removeClient(client, &owner, from);
        if (result == LinErrOk && owner != from.connection &&
            !m_registry.connectionHasClients(owner)) {
            outcome.closeConnection = owner;
        }
        break;
    }
    case Op::ResetClient: {
        const TClientHandle client = r.u8();
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.resetClient(client, from);
        break;
    }
    case Op::RegisterClient: {
        const std::string name = r.text();
        const uint64_t windowHandle = r.u64();
        TClientHandle client = 0;
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.registerClient(name, windowHandle, from, &client);
        w.u8(client);
        break;
    }
    case Op::ConnectClient: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        // Acting on another connection's client answers LinErrBadHandle without calling the
        // registry at all.
        result = own(client) ? m_registry.connectClient(client, hw, nowUs) : kNotOwnClient;
        break;
    }
    case Op::DisconnectClient: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        result = own(client) ? m_registry.disconnectClient(client, hw, nowUs) : kNotOwnClient;
        break;
    }
    case Op::InitializeHardware: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        const uint8_t mode = r.u8();
        const uint16_t bitRate = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        result = own(client) ? m_registry.initializeHardware(client, hw, mode, bitRate, nowUs)
                             : kNotOwnClient;
        break;
    }
    case Op::SetClientFilter: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        const uint64_t mask = r.u64();
        if (!r.atEnd()) {
            return {};
        }
        result = own(client) ? m_registry.setClientFilter(client, hw, mask) : kNotOwnClient;
        break;
    }
    case Op::Write: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        BusFrame frame = readFrame(r);
        // Each frame is stamped with the time its request was handled, before it is queued.
        frame.queuedUs = nowUs;
        if (!r.atEnd()) {
            return {};
        }
        result = own(client) ? m_registry.write(client, hw, frame) : kNotOwnClient;
        break;
    }
    case Op::WriteFrames: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        const uint16_t count = r.u16();
        // The count is bounded before allocating frames. An over-limit count returns the empty
        // outcome, like any other malformed request.
        if (count > LIN_MAX_WRITE_FRAMES) {
            return outcome; // malformed: the library never sends this
        }
        std::vector<BusFrame> frames(count);
        for (BusFrame& frame : frames) {
            frame = readFrame(r);
            frame.queuedUs = nowUs;
        }
        if (!r.atEnd()) {
            return {};
        }
        // queued counts the frames the registry accepted, which may be fewer than count. It stays
        // 0 when the client is not this connection's own.
        size_t queued = 0;
        result = own(client) ? m_registry.writeFrames(client, hw, frames, &queued) : kNotOwnClient;
        w.u16(static_cast<uint16_t>(queued));
        break;
    }
    case Op::SetSchedule:
    case Op::SetScheduleEx: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        std::vector<ScheduleSlot> slots;
        bool kindsKnown = true;
        // Both ops share this decoding, and only SetScheduleEx carries a kind byte per slot. For
        // SetSchedule, kindsKnown therefore stays true.
        if (!readSchedule(r, request.op == uint16_t(Op::SetScheduleEx), &slots, &kindsKnown)) {
            return outcome; // malformed: the library never sends this
        }
        if (!r.atEnd()) {
            return {};
        }
        // Ownership is checked before slot kinds, so another connection's client gets
        // LinErrBadHandle even for a schedule with unknown kinds.
        result = !own(client)   ? kNotOwnClient
                 : kindsKnown ? m_registry.setSchedule(client, hw, std::move(slots), nowUs)
                              : TLinError(LinErrIllegalParameter);
        break;
    }
    case Op::RequestFrame: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        const uint8_t id = r.u8();
        const uint8_t length = r.u8();
        if (!r.atEnd()) {
            return {};
        }
        result = own(client) ? m_registry.requestFrame(client, hw, id, length) : kNotOwnClient;
        break;
    }
    case Op::SetResponse: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        const BusFrame entry = readFrame(r);
        if (!r.atEnd()) {
            return {};
        }
        result = own(client) ? m_registry.setResponse(client, hw, entry) : kNotOwnClient;
        break;
    }
    case Op::RemoveResponse:
    case Op::SetChecksumModel: {
        const TClientHandle client = r.u8();
        const THwHandle hw = r.u16();
        const uint8_t id = r.u8();
        // The model byte is read only for SetChecksumModel. A RemoveResponse carrying an extra
        // byte therefore fails the atEnd check.
        const uint8_t model = request.op == uint16_t(Op::SetChecksumModel) ? r.u8() : 0;
        if (!r.atEnd()) {
            return {};
        }
        result = !own(client) ? kNotOwnClient
                 : request.op == uint16_t(Op::SetChecksumModel)
                     ? m_registry.setChecksumModel(client, hw, id, model)
                     : m_registry.removeResponse(client, hw, id);
        break;
    }
    case Op::Read: {
        // msg starts zeroed, so a failed or empty read still answers with the full fixed-size
        // record.
        TLinRcvMsg msg{};
        const TClientHandle client = r.u8();
        if (!r.atEnd()) {
            return {};
        }
        result = own(client) ? m_registry.read(client, &msg) : kNotOwnClient;
        w.u8(msg.Type);
        w.u8(msg.FrameId);
        w.u8(msg.Length);
        w.u8(msg.BusState);
        w.u16(msg.HwHandle);
        w.raw(msg.Data, sizeof msg.Data);
        w.u64(msg.TimeStamp);
        w.u16(msg.ErrorCode);
        break;
    }
    case Op::GetChangeCounter:
        // This op takes no payload. Any bytes sent with it fail the final atEnd check.
        w.u32(m_registry.topologyChanges());
        break;
    case Op::CtlPlugDevice: {
        DeviceConfig device;
        device.type = static_cast<int32_t>(r.u32());
        device.idNumber = static_cast<int32_t>(r.u32());
        device.deviceNumber = static_cast<int32_t>(r.u32());
        device.channelCount = static_cast<int32_t>(r.u32());
        device.name = r.text();
        if (!r.atEnd()) {
            return {};
        }
        // This plug call passes no backend; only the decoded fields of device come from the
        // request.
        result = m_registry.plugDevice(device, nowUs);
        break;
    }
    case Op::CtlUnplugDevice: {
        const auto deviceNumber = static_cast<int32_t>(r.u32());
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.unplugDevice(deviceNumber);
        break;
    }
    case Op::CtlShortBus: {
        const THwHandle hw = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        // CtlShortBus and CtlClearBus share shortBus, differing only in the flag: true shorts the
        // bus, false clears it.
        result = m_registry.shortBus(hw, true, nowUs);
        break;
    }
    case Op::CtlClearBus: {
        const THwHandle hw = r.u16();
        if (!r.atEnd()) {
            return {};
        }
        result = m_registry.shortBus(hw, false, nowUs);
        break;
    }
    default:
        return outcome; // unknown operation: malformed
    }

    // This final check catches the cases that read no fields and never test atEnd themselves:
    // GetVersion, GetAvailableHardware and GetChangeCounter.
    if (!r.atEnd()) {
        // Short or trailing bytes: the peer does not speak this protocol.
        return RequestOutcome{};
    }
    std::vector<uint8_t> answer;
    // For example, a Write answer is only the four-byte result. A GetTargetTime answer is that
    // result followed by eight bytes of time.
    PayloadWriter(answer).u32(result);
    answer.insert(answer.end(), data.begin(), data.end());
    outcome.answer = std::move(answer);
    return outcome;
}

} // namespace vorn
