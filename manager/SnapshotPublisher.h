// Publishes every value of the read-only API calls in a shared-memory
// snapshot (linapi/SnapshotLayout.h): a memfd sealed against resizing, handed
// to each library that asks for it over its already checked connection and
// mapped read-only there. Only records whose content changed are rewritten,
// each under its own sequence lock.
#pragma once

#include "linapi/SnapshotLayout.h"
#include "manager/LinRegistry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace vorn {

class SnapshotPublisher {
public:
    // channelSlots: room for channel handles 1..channelSlots; the registry
    // hands out the lowest free handle, so its channel limit is enough.
    explicit SnapshotPublisher(uint32_t channelSlots = LinRegistry::kMaxChannels);
    // Tells readers that this manager is gone.
    ~SnapshotPublisher();
    SnapshotPublisher(const SnapshotPublisher&) = delete;
    SnapshotPublisher& operator=(const SnapshotPublisher&) = delete;

    // False when no mapping can be handed out (the shared memory could not be
    // set up and sealed, or disable()); the snapshot is then kept in private
    // memory and libraries get it as copies (answerCopyRequest).
    bool ok() const { return m_readOnlyFd >= 0; }
    // Shares the snapshot no longer (copies only): from now on ok() is false.
    void disable();

    // Brings the snapshot up to date with the registry when it changed since
    // the last call (or always, with force).
    void publish(const LinRegistry& registry, uint64_t nowUs, bool force = false);
    // Renews the liveness word readers check against their own clock.
    void heartbeat(uint64_t nowUs);
    void markStopped();

    // Answers an OpenSnapshot request on socketFd without blocking: with the
    // read-only descriptor attached when it can go out now (canAttach: nothing
    // else is queued before it), else a refusal. Returns the answer's bytes
    // still to be queued, nothing when the socket failed; *attached tells
    // whether the descriptor went out.
    std::optional<std::vector<uint8_t>> answerOpenRequest(int socketFd, bool canAttach,
                                                          bool* attached) const;

    // The answer to a CopySnapshot request: the whole snapshot as it stands,
    // or a refusal when there is none.
    std::vector<uint8_t> answerCopyRequest(uint64_t nowUs) const;

    // The descriptor handed out: read-only, sealed.
    int descriptor() const { return m_readOnlyFd; }

private:
    void usePrivateMemory();
    void closeShared();
    void writeHeader(uint64_t nowUs);
    void initializeRecords();
    void publishHardwareList(const std::vector<THwHandle>& handles);
    bool publishChannel(const LinRegistry::ChannelView& view);
    void publishClient(const LinRegistry::ClientView& view);
    void clearVanished(std::vector<bool>& present, const std::vector<bool>& seen, uint8_t* base,
                       uint32_t stride, size_t fixedSize);
    uint8_t* channelRecord(uint32_t handle) const;
    uint8_t* clientRecord(uint32_t handle) const;

    snapshot::Geometry m_geometry;
    int m_fd = -1;
    int m_readOnlyFd = -1;
    uint8_t* m_memory = nullptr;            // the mapping, or m_private's memory
    std::unique_ptr<uint64_t[]> m_private;
    uint64_t m_publishedChange = 0;
    bool m_everPublished = false;
    std::vector<bool> m_channelPresent;
    std::vector<bool> m_clientPresent;
    std::vector<uint8_t> m_body; // scratch for one record
};

// Writes one record body under its sequence lock, when it differs from what
// is there. checkedSize: the meaningful bytes the self-check covers.
void writeSnapshotRecord(uint8_t* record, const uint8_t* body, size_t checkedSize);

} // namespace vorn
