// The manager's state: plugged devices and their channels, registered clients,
// who is connected to which channel, the frames moving between them and every
// counter the API reports. Plain data driven by the event loop; time comes in
// as microseconds of the manager's monotonic clock, so it can be tested.
#pragma once

#include "linapi/VornApi.h"
#include "manager/ChannelBackend.h"
#include "manager/HardwareConfig.h"
#include "linapi/ReceiveRing.h"
#include "manager/ReceiveQueue.h"
#include "manager/WakeBatch.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn {

using ConnectionId = uint64_t;

// Who sent a request: its connection and the peer's credentials as the kernel
// reported them when it connected (0 when unknown), for the log.
struct Requester {
    Requester(ConnectionId connection = 0, uid_t uid = 0, pid_t pid = 0)
        : connection(connection), uid(uid), pid(pid) {}
    ConnectionId connection;
    uid_t uid;
    pid_t pid;
};

class LinRegistry {
public:
    static constexpr size_t kMaxClients = 255;
    // A client without a filter on a channel takes every frame ID.
    static constexpr uint64_t kAllFrameIds = ~uint64_t(0);
    static constexpr size_t kReceiveQueueSize = ring::kCapacity;
    static constexpr size_t kMaxWriteFrames = LIN_MAX_WRITE_FRAMES;
    // Hardware handles are 1..255, the range every monitor scans; this also
    // keeps every list the API returns well inside one message.
    static constexpr size_t kMaxChannels = kMaxChannelsInAll;

    using BackendFactory = std::function<std::unique_ptr<ChannelBackend>()>;
    using LogFunction = std::function<void(const std::string&)>;

    explicit LinRegistry(BackendFactory factory = {}, LogFunction log = {});

    // Hardware
    // backend: the channel of a one-channel device whose hardware is already
    // open (a serial port, a CAN interface); null makes one with the factory.
    TLinError plugDevice(const DeviceConfig& device, uint64_t nowUs,
                         std::unique_ptr<ChannelBackend> backend = nullptr);
    // The first channel's backend of a plugged device, or null.
    const ChannelBackend* deviceBackend(int deviceNumber) const;
    TLinError unplugDevice(int deviceNumber);
    std::vector<THwHandle> availableHardware() const;
    TLinError hardwareParam(THwHandle hw, uint16_t code, uint16_t size,
                            std::vector<uint8_t>* value) const;
    TLinError status(THwHandle hw, uint64_t nowUs, TLinStatusRecord* record) const;
    TLinError targetTime(THwHandle hw, uint64_t nowUs, uint64_t* value) const;
    TLinError identify(THwHandle hw);
    TLinError resetHardware(TClientHandle client, THwHandle hw, uint64_t nowUs,
                            const Requester& by = {});
    TLinError shortBus(THwHandle hw, bool shorted, uint64_t nowUs);
    uint32_t identifyCount(THwHandle hw) const;

    // Clients
    TLinError registerClient(const std::string& name, uint64_t windowHandle,
                             const Requester& by, TClientHandle* client);
    // Unregisters the client; *owner receives the connection that registered it.
    TLinError removeClient(TClientHandle client, ConnectionId* owner, const Requester& by = {});
    // Empties the client's receive queue and zeroes its message counters.
    TLinError resetClient(TClientHandle client, const Requester& by = {});
    // Unregisters every client of a closed connection.
    void removeConnection(ConnectionId connection);
    bool connectionHasClients(ConnectionId connection) const;
    // Whether the client is registered and belongs to another connection.
    bool isClientOfAnother(TClientHandle client, ConnectionId connection) const;
    size_t clientCount() const { return m_clients.size(); }
    TLinError clientParam(TClientHandle client, uint16_t code, uint16_t size,
                          std::vector<uint8_t>* value) const;
    TLinError setClientParam(TClientHandle client, uint16_t code, uint32_t value, uint64_t nowUs,
                             const Requester& by = {});
    TLinError connectClient(TClientHandle client, THwHandle hw, uint64_t nowUs);
    TLinError disconnectClient(TClientHandle client, THwHandle hw, uint64_t nowUs);
    TLinError initializeHardware(TClientHandle client, THwHandle hw, uint8_t mode, uint16_t bitRate,
                                 uint64_t nowUs);
    TLinError setClientFilter(TClientHandle client, THwHandle hw, uint64_t mask);
    TLinError write(TClientHandle client, THwHandle hw, const BusFrame& frame);
    // Queues frames in order, as write() does each; refused whole unless only the
    // send queue filled up (LinErrTransmitQueueFull), *queued counting what went in.
    TLinError writeFrames(TClientHandle client, THwHandle hw, std::span<const BusFrame> frames,
                          size_t* queued);
    TLinError setSchedule(TClientHandle client, THwHandle hw, std::vector<ScheduleSlot> slots,
                          uint64_t nowUs);
    TLinError read(TClientHandle client, TLinRcvMsg* msg);
    // The frame model: header-only requests, response entries, checksum models.
    TLinError requestFrame(TClientHandle client, THwHandle hw, uint8_t id, uint8_t length);
    TLinError setResponse(TClientHandle client, THwHandle hw, const BusFrame& entry);
    TLinError removeResponse(TClientHandle client, THwHandle hw, uint8_t id);
    TLinError setChecksumModel(TClientHandle client, THwHandle hw, uint8_t id, uint8_t model);

    // Moves the simulated buses forward to nowUs and delivers what they carried.
    void advance(uint64_t nowUs);
    // Sends the wake-ups that deliveries since the last call made due: one per
    // waiting reader, however many messages reached it.
    void wakeReaders();
    // The receive queue of a client that `connection` registered, for sharing
    // it with that connection only; nullptr otherwise.
    ReceiveQueue* ownReceiveQueue(TClientHandle client, ConnectionId connection);

    // What the read-only calls report, for the shared-memory snapshot.
    struct ChannelView {
        THwHandle handle = 0;
        const DeviceConfig* device = nullptr;
        uint64_t pluggedAtUs = 0;
        int channelNumber = 0;
        uint8_t mode = 0;
        uint8_t busState = 0;
        uint8_t freeSendQueue = 0;
        uint16_t bitRate = 0;
        uint64_t messageFilter = 0;
        const std::vector<TClientHandle>* clients = nullptr;
        const std::array<uint32_t, LIN_BUS_ERROR_KINDS>* errors = nullptr; // by LinBusErr... - 1
        uint64_t changedAt = 0; // changeCount() when its values last changed alone
    };
    struct ClientView {
        TClientHandle handle = 0;
        const std::string* name = nullptr;
        uint64_t windowHandle = 0;
        uint32_t receiveQueueCount = 0;
        uint32_t transmitted = 0;
        uint32_t received = 0;
        bool statusFrames = false;
        const std::vector<THwHandle>* channels = nullptr;
        uint64_t changedAt = 0; // changeCount() when its values last changed alone
    };
    // Channels in plug order.
    // detailsAfter: channels whose changedAt is not newer come with their handle and
    // changedAt only.
    void visitChannels(uint64_t nowUs, const std::function<void(const ChannelView&)>& visit,
                       std::optional<uint64_t> detailsAfter = std::nullopt) const;
    void visitClients(const std::function<void(const ClientView&)>& visit) const;
    // Grows with every change a read-only call could see. Frame traffic and
    // reads change single clients and channels (their changedAt); anything
    // else moves everythingChangedAt too.
    uint64_t changeCount() const { return m_changes; }
    uint64_t everythingChangedAt() const { return m_everythingChangedAt; }
    // Grows with every change of who is connected to what: registering,
    // unregistering, connecting, disconnecting, plugging, unplugging, and a
    // channel's mode changing (initialize, reset).
    uint32_t topologyChanges() const { return m_topologyChanges; }

private:
    struct Device {
        DeviceConfig config;
        uint64_t pluggedAtUs = 0;
    };
    struct Channel {
        THwHandle handle = 0;
        int deviceNumber = 0;
        int channelNumber = 0;
        std::unique_ptr<ChannelBackend> backend;
        std::vector<TClientHandle> clients; // in connection order
        TClientHandle initializedBy = 0;
        uint32_t identifyCount = 0;
        uint8_t reportedBusState = LinBusNotInitialized;
        std::array<uint32_t, LIN_BUS_ERROR_KINDS> errors{}; // by LinBusErr... - 1
        uint64_t changedAt = 0;
    };
    struct Client {
        std::string name;
        uint64_t windowHandle = 0;
        ConnectionId connection = 0;
        std::vector<THwHandle> channels; // in connection order
        std::map<THwHandle, uint64_t> filters;
        std::unique_ptr<ReceiveQueue> queue = std::make_unique<ReceiveQueue>();
        uint32_t shownQueueCount = 0; // as last reported to the snapshot
        uint32_t transmitted = 0;
        uint32_t received = 0;
        bool statusFrames = false;
        uint64_t changedAt = 0;
    };

    Channel* findChannel(THwHandle hw);
    const Channel* findChannel(THwHandle hw) const;
    Client* findClient(TClientHandle client);
    const Client* findClient(TClientHandle client) const;
    TLinError connectedPair(TClientHandle client, THwHandle hw, Client** c, Channel** ch);
    THwHandle freeHardwareHandle() const;
    void detach(TClientHandle client, Channel& channel);
    void deliver(Channel& channel, const BusFrame& frame);
    void reportError(Channel& channel, const BusFrame& frame);
    TLinError modelTarget(TClientHandle client, THwHandle hw, Channel** channel);
    void enqueue(TClientHandle handle, Client& client, const TLinRcvMsg& msg);
    void queueChanged(Client& client);
    void reportBusStates(uint64_t nowUs);
    void noticeQueuesReadElsewhere();
    uint64_t channelFilter(const Channel& channel) const;
    uint64_t deviceTime(int deviceNumber, uint64_t nowUs) const;
    void log(const std::string& line) const;
    // 'client 3 "its name"', the name escaped: every log line names a client this way.
    std::string clientLabel(TClientHandle client) const;
    void changedEverything();

    BackendFactory m_factory;
    LogFunction m_log;
    std::vector<Device> m_devices;   // in plug order
    std::vector<Channel> m_channels; // in plug order, then channel number
    std::map<TClientHandle, Client> m_clients;
    std::vector<TClientHandle> m_wakeDue;
    std::vector<int> m_wakeFds; // kept between calls: no allocation per wake-up
    WakeBatch m_wakeBatch;
    uint64_t m_changes = 0;
    uint64_t m_everythingChangedAt = 0;
    uint32_t m_topologyChanges = 0;
};

} // namespace vorn
