// LinRegistry's traffic: frames written, scheduled and requested by clients, the channel's
// response table and checksum models, and what the bus gives back: frames and errors delivered
// to the clients' receive queues, bus state reports, the queues' wake-ups. The bookkeeping of
// hardware and clients is in LinRegistry.cpp.
#include "manager/LinRegistry.h"
#include "manager/LinFrame.h"

#include <algorithm>
#include <span>
#include <cstring>

namespace vorn {

// Wraps the single frame as a one-element batch so it passes the same checks in the same order;
// the count is dropped because one frame either goes in or does not.
TLinError LinRegistry::write(TClientHandle client, THwHandle hw, const BusFrame& frame) {
    size_t queued = 0;
    return writeFrames(client, hw, std::span<const BusFrame>(&frame, 1), &queued);
}

// One frame or several, with the same checks in the same order: a batch is
// refused whole for anything that would refuse one of its frames, and only
// the channel's full send queue cuts it short.
TLinError LinRegistry::writeFrames(TClientHandle client, THwHandle hw,
                                   std::span<const BusFrame> frames, size_t* queued) {
    *queued = 0;
    Client* c = nullptr;
    Channel* channel = nullptr;
    if (const TLinError error = connectedPair(client, hw, &c, &channel); error != LinErrOk) {
        return error;
    }
    // An empty batch is refused as well as one longer than kMaxWriteFrames.
    if (frames.empty() || frames.size() > kMaxWriteFrames) {
        return LinErrIllegalParameter;
    }
    // Every frame's ID and length are checked before any is queued, so one bad frame refuses the
    // whole batch. Lengths are checked as data frames (request false), not as headers.
    for (const BusFrame& frame : frames) {
        if (frame.id > 63 || !lin::lengthAllowed(frame.id, frame.length, false)) {
            return LinErrIllegalParameter;
        }
    }
    if (channel->backend->mode() == LinModeNone) {
        return LinErrNotInitialized;
    }
    if (channel->backend->busState(0) == LinBusShortGround) {
        return LinErrBusShorted;
    }
    // Example: a batch of 3 whose send queue takes only 2 returns LinErrTransmitQueueFull with
    // *queued 2; those two stay queued and the third is never offered.
    TLinError result = LinErrOk;
    for (const BusFrame& frame : frames) {
        BusFrame sent = frame;
        // Each queued copy is stamped with the writing client and cleared of the header flag,
        // whatever the caller passed; deliver() uses sender to skip the writer and to count its
        // transmitted frames.
        sent.sender = client;
        sent.request = false;
        if (!channel->backend->queueFrame(sent)) {
            result = LinErrTransmitQueueFull;
            break;
        }
        ++*queued;
    }
    // A fully refused batch leaves the channel's changedAt alone, since its free send queue did
    // not move.
    if (*queued > 0) {
        channel->changedAt = ++m_changes; // its free send queue
    }
    return result;
}

// Needs the client connected to hw, slots within LIN_MAX_SCHEDULE_SLOTS and each slot's frame
// valid as a header or data frame, and a channel in master mode; the backend then takes the slots.
TLinError LinRegistry::setSchedule(TClientHandle client, THwHandle hw,
                                   std::vector<ScheduleSlot> slots, uint64_t nowUs) {
    changedEverything();
    Client* c = nullptr;
    Channel* channel = nullptr;
    if (const TLinError error = connectedPair(client, hw, &c, &channel); error != LinErrOk) {
        return error;
    }
    if (slots.size() > LIN_MAX_SCHEDULE_SLOTS) {
        return LinErrIllegalParameter;
    }
    for (const ScheduleSlot& slot : slots) {
        if (slot.frame.id > 63 || !lin::lengthAllowed(slot.frame.id, slot.frame.length,
                                                      slot.frame.request)) {
            return LinErrIllegalParameter;
        }
    }
    if (channel->backend->mode() == LinModeNone) {
        return LinErrNotInitialized;
    }
    if (channel->backend->mode() != LinModeMaster) {
        return LinErrIllegalParameter;
    }
    channel->backend->setSchedule(client, std::move(slots), nowUs);
    return LinErrOk;
}

// Takes the oldest message of the client's queue; the client need not be connected to any channel.
TLinError LinRegistry::read(TClientHandle client, TLinRcvMsg* msg) {
    Client* c = findClient(client);
    if (!c) {
        return LinErrBadHandle;
    }
    if (!c->queue->take(msg)) {
        return LinErrQueueEmpty;
    }
    // Refreshes the snapshot's queue count and the client's changedAt after the message left.
    queueChanged(*c);
    return LinErrOk;
}

// Queues a header with no data for a slave to answer; the length is checked as a request length.
TLinError LinRegistry::requestFrame(TClientHandle client, THwHandle hw, uint8_t id,
                                    uint8_t length) {
    Client* c = nullptr;
    Channel* channel = nullptr;
    if (const TLinError error = connectedPair(client, hw, &c, &channel); error != LinErrOk) {
        return error;
    }
    if (id > 63 || !lin::lengthAllowed(id, length, true)) {
        return LinErrIllegalParameter;
    }
    if (channel->backend->mode() == LinModeNone) {
        return LinErrNotInitialized;
    }
    if (channel->backend->mode() != LinModeMaster) {
        return LinErrIllegalParameter; // only a master sends headers
    }
    if (channel->backend->busState(0) == LinBusShortGround) {
        return LinErrBusShorted;
    }
    // Marked as a request and stamped with the client, like a written frame, so it takes a place
    // in the same send queue.
    BusFrame header;
    header.id = id;
    header.length = length;
    header.request = true;
    header.sender = client;
    if (!channel->backend->queueFrame(header)) {
        return LinErrTransmitQueueFull;
    }
    channel->changedAt = ++m_changes; // its free send queue
    return LinErrOk;
}

// The response table and checksum models are the channel's: any client
// connected to it may change them, initialized or not.
TLinError LinRegistry::modelTarget(TClientHandle client, THwHandle hw, Channel** channel) {
    Client* c = nullptr;
    return connectedPair(client, hw, &c, channel);
}

TLinError LinRegistry::setResponse(TClientHandle client, THwHandle hw, const BusFrame& entry) {
    Channel* channel = nullptr;
    if (const TLinError error = modelTarget(client, hw, &channel); error != LinErrOk) {
        return error;
    }
    if (entry.id > 63 || !lin::lengthAllowed(entry.id, entry.length, false)) {
        return LinErrIllegalParameter;
    }
    // The entry is stored with the caller as sender and with no request flag or error, whatever
    // the caller filled in.
    BusFrame stored = entry;
    stored.sender = client;
    stored.request = false;
    stored.error = 0;
    channel->backend->frames().setResponse(stored);
    return LinErrOk;
}

TLinError LinRegistry::removeResponse(TClientHandle client, THwHandle hw, uint8_t id) {
    Channel* channel = nullptr;
    if (const TLinError error = modelTarget(client, hw, &channel); error != LinErrOk) {
        return error;
    }
    // A false answer from the table, such as no entry for that ID, becomes LinErrIllegalParameter.
    return channel->backend->frames().removeResponse(id) ? TLinError(LinErrOk)
                                                          : TLinError(LinErrIllegalParameter);
}

TLinError LinRegistry::setChecksumModel(TClientHandle client, THwHandle hw, uint8_t id,
                                        uint8_t model) {
    changedEverything();
    Channel* channel = nullptr;
    if (const TLinError error = modelTarget(client, hw, &channel); error != LinErrOk) {
        return error;
    }
    // Only the two checksum models are accepted; the table may still refuse the ID, which also
    // gives LinErrIllegalParameter.
    if (model != LinChecksumClassic && model != LinChecksumEnhanced) {
        return LinErrIllegalParameter;
    }
    return channel->backend->frames().setEnhanced(id, model == LinChecksumEnhanced)
               ? TLinError(LinErrOk)
               : TLinError(LinErrIllegalParameter);
}

// ---- Moving frames ----

void LinRegistry::queueChanged(Client& client) {
    // Keeps the count the snapshot shows equal to the queue at the moment the client is marked
    // changed.
    client.shownQueueCount = client.queue->size();
    client.changedAt = ++m_changes;
}

void LinRegistry::enqueue(TClientHandle handle, Client& client, const TLinRcvMsg& msg) {
    // A client that does not read loses the newest messages, never the
    // manager's memory.
    const bool wasDue = client.queue->wakeDue();
    // A refused push (full queue) drops the message and leaves shownQueueCount and changedAt
    // unchanged.
    if (client.queue->push(msg)) {
        queueChanged(client);
    }
    if (!wasDue && client.queue->wakeDue()) {
        m_wakeDue.push_back(handle);
    }
}

// Counted on the channel and told to the clients that take status frames,
// whatever their ID filter: an error is news about the bus, not a frame.
void LinRegistry::reportError(Channel& channel, const BusFrame& frame) {
    // Error codes start at 1; codes above LIN_BUS_ERROR_KINDS are counted in the last slot.
    ++channel.errors[std::min<size_t>(frame.error, LIN_BUS_ERROR_KINDS) - 1];
    TLinRcvMsg msg{};
    msg.Type = LinMsgError;
    msg.FrameId = frame.id;
    // Capped at 8 so the length never exceeds the data bytes a message carries.
    msg.Length = std::min<uint8_t>(frame.length, 8);
    // The bus state at the frame's end, not at the current time.
    msg.BusState = channel.backend->busState(frame.endUs);
    msg.ErrorCode = frame.error;
    msg.HwHandle = channel.handle;
    std::memcpy(msg.Data, frame.data, sizeof msg.Data);
    msg.TimeStamp = deviceTime(channel.deviceNumber, frame.endUs);
    for (TClientHandle handle : channel.clients) {
        Client& client = m_clients.at(handle);
        if (client.statusFrames) {
            enqueue(handle, client, msg);
        }
    }
}

void LinRegistry::deliver(Channel& channel, const BusFrame& frame) {
    // Any finished frame, good or failed, freed a place in the send queue, so the channel is
    // marked changed first.
    channel.changedAt = ++m_changes; // its free send queue
    if (frame.error) {
        reportError(channel, frame);
        return;
    }
    // The sender may have unregistered since it wrote; then nobody's transmitted count grows.
    if (Client* sender = findClient(frame.sender)) {
        ++sender->transmitted;
        // Shares the same change number as the channel, not a new one: one frame is one change.
        sender->changedAt = m_changes;
    }
    TLinRcvMsg msg{};
    msg.Type = LinMsgStandard;
    msg.FrameId = frame.id;
    msg.Length = frame.length;
    msg.HwHandle = channel.handle;
    std::memcpy(msg.Data, frame.data, sizeof msg.Data);
    msg.TimeStamp = deviceTime(channel.deviceNumber, frame.endUs);
    for (TClientHandle handle : channel.clients) {
        // The writer does not get its own frame back.
        if (handle == frame.sender) {
            continue;
        }
        Client& client = m_clients.at(handle);
        const auto filter = client.filters.find(channel.handle);
        // No filter for this channel means all 64 IDs; bit n of the mask admits ID n, so mask 0x5
        // takes IDs 0 and 2 only.
        const uint64_t mask = filter == client.filters.end() ? kAllFrameIds : filter->second;
        if (mask & (uint64_t(1) << frame.id)) {
            // Counted before the push, so a frame dropped by a full queue still counts as
            // received.
            ++client.received;
            client.changedAt = m_changes;
            enqueue(handle, client, msg);
        }
    }
}

void LinRegistry::reportBusStates(uint64_t nowUs) {
    for (Channel& channel : m_channels) {
        const uint8_t state = channel.backend->busState(nowUs);
        // Only changes are reported; reportedBusState starts at LinBusNotInitialized, so a channel
        // staying uninitialized sends nothing.
        if (state == channel.reportedBusState) {
            continue;
        }
        channel.reportedBusState = state;
        channel.changedAt = ++m_changes;
        TLinRcvMsg msg{};
        msg.Type = LinMsgBusState;
        msg.BusState = state;
        msg.HwHandle = channel.handle;
        msg.TimeStamp = deviceTime(channel.deviceNumber, nowUs);
        for (TClientHandle handle : channel.clients) {
            Client& client = m_clients.at(handle);
            if (client.statusFrames) {
                enqueue(handle, client, msg);
            }
        }
    }
}

void LinRegistry::visitChannels(uint64_t nowUs,
                                const std::function<void(const ChannelView&)>& visit,
                                std::optional<uint64_t> detailsAfter) const {
    for (const Channel& channel : m_channels) {
        // With no detailsAfter every channel gets full details.
        if (detailsAfter && channel.changedAt <= *detailsAfter) {
            // Unchanged: the caller has its values already, and the union of a busy
            // channel's filters is not worth computing again.
            ChannelView view;
            view.handle = channel.handle;
            view.changedAt = channel.changedAt;
            visit(view);
            continue;
        }
        const auto device = std::find_if(m_devices.begin(), m_devices.end(), [&](const Device& d) {
            return d.config.deviceNumber == channel.deviceNumber;
        });
        ChannelView view;
        view.handle = channel.handle;
        // The view's pointers point into the registry's own members.
        view.device = &device->config;
        view.pluggedAtUs = device->pluggedAtUs;
        view.channelNumber = channel.channelNumber;
        // Mode, bus state, send queue and bit rate are asked of the backend at each call, bus
        // state at nowUs.
        view.mode = channel.backend->mode();
        view.busState = channel.backend->busState(nowUs);
        view.freeSendQueue = channel.backend->freeSendQueue();
        view.bitRate = channel.backend->bitRate();
        view.messageFilter = channelFilter(channel);
        view.clients = &channel.clients;
        view.errors = &channel.errors;
        view.changedAt = channel.changedAt;
        visit(view);
    }
}

void LinRegistry::visitClients(const std::function<void(const ClientView&)>& visit) const {
    // Clients come in ascending handle order, the map's order.
    for (const auto& [handle, client] : m_clients) {
        ClientView view;
        view.handle = handle;
        view.name = &client.name;
        view.windowHandle = client.windowHandle;
        // The last count shown, not the live ring size, which readers change without the manager
        // knowing.
        view.receiveQueueCount = client.shownQueueCount;
        view.transmitted = client.transmitted;
        view.received = client.received;
        view.statusFrames = client.statusFrames;
        view.channels = &client.channels;
        view.changedAt = client.changedAt;
        visit(view);
    }
}

void LinRegistry::advance(uint64_t nowUs) {
    // Reused for every channel so that each tick allocates at most once.
    std::vector<BusFrame> finished;
    for (Channel& channel : m_channels) {
        finished.clear();
        channel.backend->advance(nowUs, &finished);
        for (const BusFrame& frame : finished) {
            deliver(channel, frame);
        }
    }
    // After the deliveries, so a bus state message is queued behind the frames the same tick
    // carried.
    reportBusStates(nowUs);
    // Last, so the counts include both what this tick queued and what readers took.
    noticeQueuesReadElsewhere();
}

// Readers take messages from the shared rings without telling the manager:
// what the snapshot shows of the queues is brought up to date once a tick.
void LinRegistry::noticeQueuesReadElsewhere() {
    for (auto& [handle, client] : m_clients) {
        const uint32_t count = client.queue->size();
        if (count != client.shownQueueCount) {
            client.shownQueueCount = count;
            // Only a count that differs from the shown one marks the client changed.
            client.changedAt = ++m_changes;
        }
    }
}

void LinRegistry::wakeReaders() {
    // Nothing delivered to a waiting reader since the last call: no wake-up work.
    if (m_wakeDue.empty()) {
        return;
    }
    m_wakeFds.clear();
    for (TClientHandle handle : m_wakeDue) {
        // A client removed after its delivery is skipped.
        if (Client* client = findClient(handle)) {
            // A negative descriptor means this queue has no reader to wake now.
            if (const int fd = client->queue->claimWakeUp(); fd >= 0) {
                m_wakeFds.push_back(fd);
            }
        }
    }
    // Emptied before waking, so the next deliveries start a new batch.
    m_wakeDue.clear();
    m_wakeBatch.wake(m_wakeFds);
}

ReceiveQueue* LinRegistry::ownReceiveQueue(TClientHandle client, ConnectionId connection) {
    Client* c = findClient(client);
    // Null for an unknown client and for a client that another connection registered.
    return c && c->connection == connection ? c->queue.get() : nullptr;
}

} // namespace vorn
