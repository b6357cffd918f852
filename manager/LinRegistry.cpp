/*
 * Keeps the manager's tables: plugged devices, their channels (each a hardware handle that owns
 * one ChannelBackend), and registered clients found by handle in a map. Clients and channels point
 * at each other through Client::channels and Channel::clients, and detach removes both sides
 * together. Each public call that changes anything calls changedEverything first, even when it
 * then fails, so the snapshot is republished whole. Calls that change membership or a channel's
 * setup also bump m_topologyChanges, and many finish with reportBusStates. Parameter reads check
 * the caller's buffer size through fixedValue or textValue before they fill the output vector.
 */
#include "manager/LinRegistry.h"

#include "linapi/PrintableText.h"
#include "linapi/Protocol.h"
#include "manager/SimulatedChannel.h"

#include <algorithm>
#include <cstring>

namespace vorn {
namespace {

// The range initializeHardware accepts for an explicit bit rate; 0 is allowed only for a slave
// that detects the rate itself.
constexpr uint16_t kMinBitRate = 1000;
constexpr uint16_t kMaxBitRate = 20000;

// Appends the raw bytes of value in host byte order.
template <typename T> void appendValue(std::vector<uint8_t>* out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), p, p + sizeof value);
}

// Returns LinErrBufferTooSmall and leaves out untouched when size is below needed; otherwise it
// clears out and lets fill append to it.
TLinError fixedValue(uint16_t size, size_t needed, std::vector<uint8_t>* out,
                     const std::function<void()>& fill) {
    if (size < needed) {
        return LinErrBufferTooSmall;
    }
    out->clear();
    fill();
    return LinErrOk;
}

// A text cut to fit the caller's buffer, always NUL-terminated.
TLinError textValue(const std::string& text, uint16_t size, std::vector<uint8_t>* out) {
    // A size of 0 cannot even hold the terminating NUL.
    if (size == 0) {
        return LinErrBufferTooSmall;
    }
    // Example: "abcdef" with size 4 gives "abc" plus NUL, four bytes in all.
    const size_t length = std::min<size_t>(text.size(), size - 1);
    out->assign(text.begin(), text.begin() + static_cast<ptrdiff_t>(length));
    out->push_back(0);
    return LinErrOk;
}

TLinError int32Value(int32_t value, uint16_t size, std::vector<uint8_t>* out) {
    return fixedValue(size, 4, out, [&] { appendValue(out, value); });
}

// ' by uid 1000 pid 4242' for a request from a peer, nothing for the manager's own doing.
std::string byText(const Requester& by) {
    // A pid of zero or below marks a request that came from no peer.
    if (by.pid <= 0) {
        return {};
    }
    return " by uid " + std::to_string(by.uid) + " pid " + std::to_string(by.pid);
}

} // namespace

LinRegistry::LinRegistry(BackendFactory factory, LogFunction log)
    : m_factory(std::move(factory)), m_log(std::move(log)) {
    // Without a factory, each plugged channel that is given no backend gets a SimulatedChannel.
    if (!m_factory) {
        m_factory = [] { return std::make_unique<SimulatedChannel>(); };
    }
}

// Anything beyond one client's or one channel's values: the snapshot is
// republished whole.
void LinRegistry::changedEverything() {
    // Stores the counter value of the last full change next to the running m_changes count.
    m_everythingChangedAt = ++m_changes;
}

void LinRegistry::log(const std::string& line) const {
    if (m_log) {
        m_log(line);
    }
}

std::string LinRegistry::clientLabel(TClientHandle client) const {
    const Client* c = findClient(client);
    // An unknown handle still gives a label, with an empty name.
    return "client " + std::to_string(client) + " \"" + printableText(c ? c->name : "") + "\"";
}

LinRegistry::Channel* LinRegistry::findChannel(THwHandle hw) {
    const auto it = std::find_if(m_channels.begin(), m_channels.end(),
                                 [hw](const Channel& c) { return c.handle == hw; });
    return it == m_channels.end() ? nullptr : &*it;
}

const LinRegistry::Channel* LinRegistry::findChannel(THwHandle hw) const {
    // The const lookups forward to the non-const ones, which do not change the object.
    return const_cast<LinRegistry*>(this)->findChannel(hw);
}

LinRegistry::Client* LinRegistry::findClient(TClientHandle client) {
    const auto it = m_clients.find(client);
    return it == m_clients.end() ? nullptr : &it->second;
}

const LinRegistry::Client* LinRegistry::findClient(TClientHandle client) const {
    return const_cast<LinRegistry*>(this)->findClient(client);
}

// Gives LinErrBadHandle when either handle is unknown and LinErrNotConnected when the client is
// not in the channel's list. Both output pointers are set even when an error is returned.
TLinError LinRegistry::connectedPair(TClientHandle client, THwHandle hw, Client** c, Channel** ch) {
    *c = findClient(client);
    *ch = findChannel(hw);
    if (!*c || !*ch) {
        return LinErrBadHandle;
    }
    const auto& clients = (*ch)->clients;
    if (std::find(clients.begin(), clients.end(), client) == clients.end()) {
        return LinErrNotConnected;
    }
    return LinErrOk;
}

// ---- Hardware ----

THwHandle LinRegistry::freeHardwareHandle() const {
    // Returns the lowest unused handle from 1 to kMaxChannels, and 0 when all are taken. Example:
    // with 1, 2 and 4 in use it returns 3.
    for (uint32_t h = 1; h <= kMaxChannels; ++h) {
        if (!findChannel(static_cast<THwHandle>(h))) {
            return static_cast<THwHandle>(h);
        }
    }
    return 0;
}

// Gives the backend of the device's first channel in m_channels order.
const ChannelBackend* LinRegistry::deviceBackend(int deviceNumber) const {
    for (const Channel& channel : m_channels) {
        if (channel.deviceNumber == deviceNumber) {
            return channel.backend.get();
        }
    }
    return nullptr;
}

TLinError LinRegistry::plugDevice(const DeviceConfig& device, uint64_t nowUs,
                                  std::unique_ptr<ChannelBackend> backend) {
    changedEverything();
    // deviceConfigProblem returns an empty text for a usable configuration.
    if (!deviceConfigProblem(device).empty()) {
        return LinErrIllegalParameter;
    }
    // The capacity check comes before the duplicate check. Because it passed, freeHardwareHandle
    // below always finds a free handle for every channel.
    if (m_channels.size() + size_t(device.channelCount) > kMaxChannels) {
        log("device " + std::to_string(device.deviceNumber) + " not plugged: its " +
            std::to_string(device.channelCount) + " channel(s) would exceed the " +
            std::to_string(kMaxChannels) + " hardware handles (" +
            std::to_string(m_channels.size()) + " in use)");
        return LinErrNoFreeHardware;
    }
    for (const Device& d : m_devices) {
        if (d.config.deviceNumber == device.deviceNumber) {
            return LinErrDeviceExists;
        }
    }
    m_devices.push_back({device, nowUs});
    for (int number = 1; number <= device.channelCount; ++number) {
        Channel channel;
        channel.handle = freeHardwareHandle();
        channel.deviceNumber = device.deviceNumber;
        channel.channelNumber = number;
        // A passed-in backend goes to the first channel only. The move leaves it null, so each
        // later channel gets a fresh one from the factory.
        channel.backend = backend ? std::move(backend) : m_factory();
        log("device " + std::to_string(device.deviceNumber) + " \"" + printableText(device.name) +
            "\" channel " + std::to_string(number) + " plugged as hardware handle " +
            std::to_string(channel.handle));
        m_channels.push_back(std::move(channel));
    }
    ++m_topologyChanges;
    return LinErrOk;
}

TLinError LinRegistry::unplugDevice(int deviceNumber) {
    changedEverything();
    const auto device = std::find_if(m_devices.begin(), m_devices.end(), [&](const Device& d) {
        return d.config.deviceNumber == deviceNumber;
    });
    if (device == m_devices.end()) {
        return LinErrBadHandle;
    }
    for (Channel& channel : m_channels) {
        if (channel.deviceNumber != deviceNumber) {
            continue;
        }
        // Iterates over a copy because detach erases the client from channel.clients.
        for (TClientHandle client : std::vector<TClientHandle>(channel.clients)) {
            detach(client, channel);
            // A client that only waits for frames learns of it now, not at its next call.
            if (m_clients.at(client).queue->wakeWithoutMessage()) {
                m_wakeDue.push_back(client);
            }
        }
        log("hardware handle " + std::to_string(channel.handle) + " of device " +
            std::to_string(deviceNumber) + " \"" + printableText(device->config.name) +
            "\" unplugged");
    }
    // Channels are erased only after the loop, which still needs device->config.name for its log
    // line; the device entry goes last.
    std::erase_if(m_channels, [&](const Channel& c) { return c.deviceNumber == deviceNumber; });
    m_devices.erase(device);
    ++m_topologyChanges;
    return LinErrOk;
}

std::vector<THwHandle> LinRegistry::availableHardware() const {
    std::vector<THwHandle> handles;
    for (const Channel& channel : m_channels) {
        handles.push_back(channel.handle);
    }
    return handles;
}

// ORs together the masks of the connected clients; a client with no filter for this channel
// contributes kAllFrameIds. A channel with no clients gives 0.
uint64_t LinRegistry::channelFilter(const Channel& channel) const {
    uint64_t mask = 0;
    for (TClientHandle handle : channel.clients) {
        const Client& client = m_clients.at(handle);
        const auto it = client.filters.find(channel.handle);
        mask |= it == client.filters.end() ? kAllFrameIds : it->second;
    }
    return mask;
}

TLinError LinRegistry::hardwareParam(THwHandle hw, uint16_t code, uint16_t size,
                                     std::vector<uint8_t>* value) const {
    const Channel* channel = findChannel(hw);
    if (!channel) {
        return LinErrBadHandle;
    }
    const auto device = std::find_if(m_devices.begin(), m_devices.end(), [&](const Device& d) {
        return d.config.deviceNumber == channel->deviceNumber;
    });
    const DeviceConfig& config = device->config;
    switch (code) {
    case HwParamName:
        return textValue(config.name, size, value);
    case HwParamDeviceNumber:
        return int32Value(config.deviceNumber, size, value);
    case HwParamChannelNumber:
        return int32Value(channel->channelNumber, size, value);
    case HwParamConnectedClients:
        // One count byte, then one byte per client handle, so the buffer needs 1 + n bytes.
        // Example: clients 3 and 5 give 02 03 05.
        return fixedValue(size, 1 + channel->clients.size(), value, [&] {
            value->push_back(static_cast<uint8_t>(channel->clients.size()));
            value->insert(value->end(), channel->clients.begin(), channel->clients.end());
        });
    case HwParamMessageFilter:
        return fixedValue(size, 8, value, [&] { appendValue(value, channelFilter(*channel)); });
    case HwParamBitRate:
        return int32Value(channel->backend->bitRate(), size, value);
    case HwParamMode:
        return int32Value(channel->backend->mode(), size, value);
    case HwParamType:
        return int32Value(config.type, size, value);
    case HwParamIdNumber:
        return int32Value(config.idNumber, size, value);
    case HwParamErrorCounters:
        // Each counter is appended as a uint32_t, and the size check uses the byte size of the
        // whole array.
        return fixedValue(size, sizeof channel->errors, value, [&] {
            for (uint32_t count : channel->errors) {
                appendValue(value, count);
            }
        });
    case HwParamBackend:
        return int32Value(channel->backend->kind(), size, value);
    case HwParamPort:
        return textValue(channel->backend->port(), size, value);
    case HwParamChecksumModels:
        return fixedValue(size, 8, value,
                          [&] { appendValue(value, channel->backend->frames().enhancedMask()); });
    default:
        return LinErrIllegalParameter;
    }
}

TLinError LinRegistry::status(THwHandle hw, uint64_t nowUs, TLinStatusRecord* record) const {
    const Channel* channel = findChannel(hw);
    if (!channel) {
        return LinErrBadHandle;
    }
    *record = TLinStatusRecord{};
    record->Mode = channel->backend->mode();
    record->BusState = channel->backend->busState(nowUs);
    record->FreeSendQueue = channel->backend->freeSendQueue();
    record->HwHandle = hw;
    return LinErrOk;
}

uint64_t LinRegistry::deviceTime(int deviceNumber, uint64_t nowUs) const {
    for (const Device& d : m_devices) {
        if (d.config.deviceNumber == deviceNumber) {
            // Microseconds since the device was plugged; an unknown device number gives 0.
            return nowUs - d.pluggedAtUs;
        }
    }
    return 0;
}

TLinError LinRegistry::targetTime(THwHandle hw, uint64_t nowUs, uint64_t* value) const {
    const Channel* channel = findChannel(hw);
    if (!channel) {
        return LinErrBadHandle;
    }
    *value = deviceTime(channel->deviceNumber, nowUs);
    return LinErrOk;
}

TLinError LinRegistry::identify(THwHandle hw) {
    Channel* channel = findChannel(hw);
    if (!channel) {
        return LinErrBadHandle;
    }
    ++channel->identifyCount;
    log("identify: hardware handle " + std::to_string(hw) + " (device " +
        std::to_string(channel->deviceNumber) + " channel " +
        std::to_string(channel->channelNumber) + "), " + std::to_string(channel->identifyCount) +
        " time(s)");
    return LinErrOk;
}

uint32_t LinRegistry::identifyCount(THwHandle hw) const {
    const Channel* channel = findChannel(hw);
    return channel ? channel->identifyCount : 0;
}

TLinError LinRegistry::resetHardware(TClientHandle client, THwHandle hw, uint64_t nowUs,
                                     const Requester& by) {
    changedEverything();
    Client* c = nullptr;
    Channel* channel = nullptr;
    if (const TLinError error = connectedPair(client, hw, &c, &channel); error != LinErrOk) {
        return error;
    }
    // Clearing initializedBy lets any connected client initialize the channel again, and the error
    // counters start from zero.
    channel->backend->reset();
    channel->initializedBy = 0;
    channel->errors = {};
    ++m_topologyChanges;
    log("hardware handle " + std::to_string(hw) + " reset through " + clientLabel(client) +
        byText(by));
    reportBusStates(nowUs);
    return LinErrOk;
}

TLinError LinRegistry::shortBus(THwHandle hw, bool shorted, uint64_t nowUs) {
    changedEverything();
    Channel* channel = findChannel(hw);
    if (!channel) {
        return LinErrBadHandle;
    }
    channel->backend->setShorted(shorted, nowUs);
    log(std::string("hardware handle ") + std::to_string(hw) +
        (shorted ? " shorted" : " short cleared"));
    reportBusStates(nowUs);
    return LinErrOk;
}

// ---- Clients ----

TLinError LinRegistry::registerClient(const std::string& name, uint64_t windowHandle,
                                      const Requester& by, TClientHandle* client) {
    changedEverything();
    if (m_clients.size() >= kMaxClients) {
        return LinErrNoFreeClient;
    }
    // Takes the lowest handle not in use, starting at 1.
    TClientHandle handle = 1;
    while (m_clients.count(handle)) {
        ++handle;
    }
    Client c;
    // The name is cut at its first NUL and at wire::kMaxNameLength; find returns npos when there
    // is no NUL, so the length limit alone applies.
    c.name = name.substr(0, std::min(name.find('\0'), wire::kMaxNameLength));
    c.windowHandle = windowHandle;
    c.connection = by.connection;
    m_clients.emplace(handle, std::move(c));
    *client = handle;
    ++m_topologyChanges;
    log(clientLabel(handle) + " registered" + byText(by));
    return LinErrOk;
}

// Undoes the connection on both sides: it removes the client from the channel, tells the backend
// to forget the client's sends, releases the channel's initialization claim if the client held it,
// and drops the client's filter for that channel. The client may already be gone, which is why
// findClient is checked.
void LinRegistry::detach(TClientHandle client, Channel& channel) {
    std::erase(channel.clients, client);
    channel.backend->forgetSender(client);
    if (channel.initializedBy == client) {
        channel.initializedBy = 0;
    }
    if (Client* c = findClient(client)) {
        std::erase(c->channels, channel.handle);
        c->filters.erase(channel.handle);
    }
}

TLinError LinRegistry::removeClient(TClientHandle client, ConnectionId* owner,
                                    const Requester& by) {
    changedEverything();
    Client* c = findClient(client);
    if (!c) {
        return LinErrBadHandle;
    }
    *owner = c->connection;
    // Iterates over a copy because detach erases from c->channels.
    for (THwHandle hw : std::vector<THwHandle>(c->channels)) {
        if (Channel* channel = findChannel(hw)) {
            detach(client, *channel);
        }
    }
    // Another's client removed is a kill: say who did it.
    log(clientLabel(client) + " unregistered" +
        (by.connection != c->connection ? byText(by) : std::string()));
    // Erased after the log line because clientLabel looks the client up.
    m_clients.erase(client);
    ++m_topologyChanges;
    return LinErrOk;
}

TLinError LinRegistry::resetClient(TClientHandle client, const Requester& by) {
    changedEverything();
    Client* c = findClient(client);
    if (!c) {
        return LinErrBadHandle;
    }
    // queueChanged runs after the queue is emptied so that whatever watches the queue sees the
    // cleared state.
    c->queue->clear();
    queueChanged(*c);
    c->transmitted = 0;
    c->received = 0;
    log(clientLabel(client) + " reset" + byText(by));
    return LinErrOk;
}

void LinRegistry::removeConnection(ConnectionId connection) {
    std::vector<TClientHandle> owned;
    for (const auto& [handle, client] : m_clients) {
        if (client.connection == connection) {
            owned.push_back(handle);
        }
    }
    // The owner that removeClient reports is not needed here, since it is the connection being
    // removed.
    ConnectionId ignored = 0;
    for (TClientHandle handle : owned) {
        removeClient(handle, &ignored);
    }
}

bool LinRegistry::isClientOfAnother(TClientHandle client, ConnectionId connection) const {
    const Client* c = findClient(client);
    return c && c->connection != connection;
}

bool LinRegistry::connectionHasClients(ConnectionId connection) const {
    return std::any_of(m_clients.begin(), m_clients.end(),
                       [&](const auto& entry) { return entry.second.connection == connection; });
}

TLinError LinRegistry::clientParam(TClientHandle client, uint16_t code, uint16_t size,
                                   std::vector<uint8_t>* value) const {
    const Client* c = findClient(client);
    if (!c) {
        return LinErrBadHandle;
    }
    switch (code) {
    case ClientParamName:
        return textValue(c->name, size, value);
    case ClientParamReceiveQueueCount:
        return int32Value(static_cast<int32_t>(c->queue->size()), size, value);
    case ClientParamWindowHandle:
        // An 8-byte buffer gets the whole window handle; a smaller one gets the low 32 bits, or
        // LinErrBufferTooSmall below 4 bytes.
        if (size >= 8) {
            return fixedValue(size, 8, value, [&] { appendValue(value, c->windowHandle); });
        }
        // A 4-byte read gets the low half; callers sign-extend it.
        return fixedValue(size, 4, value,
                          [&] { appendValue(value, static_cast<uint32_t>(c->windowHandle)); });
    case ClientParamConnectedHardware:
        // A uint16_t count, then each hardware handle, with the size check at 2 + 2 × n bytes.
        return fixedValue(size, 2 + 2 * c->channels.size(), value, [&] {
            appendValue(value, static_cast<uint16_t>(c->channels.size()));
            for (THwHandle hw : c->channels) {
                appendValue(value, hw);
            }
        });
    case ClientParamTransmittedMessages:
        return fixedValue(size, 4, value, [&] { appendValue(value, c->transmitted); });
    case ClientParamReceivedMessages:
        return fixedValue(size, 4, value, [&] { appendValue(value, c->received); });
    case ClientParamStatusFrames:
        return int32Value(c->statusFrames ? 1 : 0, size, value);
    default:
        return LinErrIllegalParameter;
    }
}

TLinError LinRegistry::setClientParam(TClientHandle client, uint16_t code, uint32_t value,
                                      uint64_t nowUs, const Requester& by) {
    changedEverything();
    Client* c = findClient(client);
    if (!c) {
        return LinErrBadHandle;
    }
    // Status frames is the only client parameter that can be set, and only to 0 or 1.
    if (code != ClientParamStatusFrames || value > 1) {
        return LinErrIllegalParameter;
    }
    if (c->statusFrames != (value == 1)) {
        c->statusFrames = value == 1;
        log(clientLabel(client) + " status frames " + (value == 1 ? "on" : "off") + byText(by));
    }
    // Bus states are reported even when the value did not change.
    reportBusStates(nowUs);
    return LinErrOk;
}

TLinError LinRegistry::connectClient(TClientHandle client, THwHandle hw, uint64_t nowUs) {
    changedEverything();
    Client* c = findClient(client);
    Channel* channel = findChannel(hw);
    if (!c || !channel) {
        return LinErrBadHandle;
    }
    // Connecting again to the same channel changes nothing but still returns LinErrOk and reports
    // bus states.
    if (std::find(c->channels.begin(), c->channels.end(), hw) == c->channels.end()) {
        c->channels.push_back(hw);
        channel->clients.push_back(client);
    ++m_topologyChanges;
        log(clientLabel(client) + " connected to hardware handle " + std::to_string(hw));
    }
    reportBusStates(nowUs);
    return LinErrOk;
}

TLinError LinRegistry::disconnectClient(TClientHandle client, THwHandle hw, uint64_t nowUs) {
    changedEverything();
    Client* c = nullptr;
    Channel* channel = nullptr;
    if (const TLinError error = connectedPair(client, hw, &c, &channel); error != LinErrOk) {
        return error;
    }
    detach(client, *channel);
    ++m_topologyChanges;
    log(clientLabel(client) + " disconnected from hardware handle " + std::to_string(hw));
    reportBusStates(nowUs);
    return LinErrOk;
}

TLinError LinRegistry::initializeHardware(TClientHandle client, THwHandle hw, uint8_t mode,
                                          uint16_t bitRate, uint64_t nowUs) {
    changedEverything();
    Client* c = nullptr;
    Channel* channel = nullptr;
    if (const TLinError error = connectedPair(client, hw, &c, &channel); error != LinErrOk) {
        return error;
    }
    const bool validMode = mode == LinModeMaster || mode == LinModeSlave;
    // A slave with a bit rate of 0 detects the rate from the bus; this is the only case where a
    // rate outside 1000–20000 is accepted.
    const bool autoBaud = mode == LinModeSlave && bitRate == 0;
    if (!validMode || (!autoBaud && (bitRate < kMinBitRate || bitRate > kMaxBitRate))) {
        return LinErrIllegalParameter;
    }
    ChannelBackend& backend = *channel->backend;
    // The channel is free to reconfigure when it has no mode yet, has no initializing client, or
    // was initialized by this same client.
    const bool unclaimed = backend.mode() == LinModeNone || channel->initializedBy == 0 ||
                           channel->initializedBy == client;
    const bool same = backend.mode() == mode && backend.bitRate() == bitRate;
    // A channel that is still auto-baud (rate 0) may be given a fixed rate by any connected
    // client.
    const bool joinsAutoBaud = backend.bitRate() == 0 && !autoBaud;
    // Example: the channel already runs at 19200, so an auto-baud slave request returns LinErrOk
    // and changes nothing.
    if (autoBaud && backend.mode() != LinModeNone && backend.bitRate() != 0) {
        // A slave that detects the baud rate joins the running bus.
        return LinErrOk;
    }
    // Example: client 1 set slave at 19200 and client 2 asks for master at 19200. The channel is
    // claimed, the mode differs and the rate is not 0, so the call fails with LinErrHardwareInUse.
    if (!unclaimed && !same && !joinsAutoBaud) {
        return LinErrHardwareInUse;
    }
    // An identical request keeps the backend running and leaves the claim with the client that
    // made it.
    if (!same) {
        backend.initialize(mode, bitRate, nowUs);
        channel->initializedBy = client;
        ++m_topologyChanges;
        log("hardware handle " + std::to_string(hw) + " initialized as " +
            (mode == LinModeMaster ? "master" : "slave") + " at " + std::to_string(bitRate) +
            " bit/s by " + clientLabel(client));
    }
    reportBusStates(nowUs);
    return LinErrOk;
}

TLinError LinRegistry::setClientFilter(TClientHandle client, THwHandle hw, uint64_t mask) {
    changedEverything();
    Client* c = nullptr;
    Channel* channel = nullptr;
    if (const TLinError error = connectedPair(client, hw, &c, &channel); error != LinErrOk) {
        return error;
    }
    // Replaces any earlier mask for this channel; channelFilter reads it on the next query.
    // Neither topology nor bus states are touched.
    c->filters[hw] = mask;
    return LinErrOk;
}

} // namespace vorn
