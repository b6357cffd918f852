// The library's read-only view of the manager's shared-memory snapshot
// (linapi/SnapshotLayout.h). It answers the read-only API calls with the same
// codes, layouts and truncation as the manager does over the socket.
//
// The mapping is treated like input from outside: the header is checked once
// when attaching and the geometry kept privately; every index, count and
// length read later is checked against it. A caller's buffer is written only
// with a complete, consistent copy.
#pragma once

#include "linapi/SnapshotLayout.h"
#include "linapi/VornApi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class SnapshotReader {
public:
    // Maps the descriptor read-only. Takes ownership of fd (closed in any
    // case). nullptr when it is not a sealed snapshot of a layout we know.
    static std::unique_ptr<SnapshotReader> attach(int fd);
    // Reads a snapshot copy (linapi/SnapshotCopy.h) received at localNowUs
    // (CLOCK_MONOTONIC microseconds). nullptr when it is not a sound copy.
    static std::unique_ptr<SnapshotReader> fromCopy(const uint8_t* data, size_t size,
                                                    uint64_t localNowUs);
    ~SnapshotReader();
    SnapshotReader(const SnapshotReader&) = delete;
    SnapshotReader& operator=(const SnapshotReader&) = delete;

    enum class Liveness { Serving, Stopped, Stale };
    // Stale: the heartbeat is older than staleAfterUs at nowUs (both
    // CLOCK_MONOTONIC microseconds).
    Liveness liveness(uint64_t nowUs, uint64_t staleAfterUs) const;
    // How long ago at nowUs (our CLOCK_MONOTONIC) the manager last renewed
    // its heartbeat.
    uint64_t heartbeatAgeUs(uint64_t nowUs) const;

    // Each answers like the manager would; nullopt when no consistent copy
    // could be had within a bounded number of tries, or the snapshot cannot
    // answer this one: the caller asks over the socket.
    std::optional<TLinError> version(TLinVersion* version) const;
    std::optional<TLinError> availableHardware(THwHandle* buffer, uint16_t bufferSize,
                                               int32_t* count) const;
    std::optional<TLinError> hardwareParam(THwHandle hw, uint16_t code, void* buffer,
                                           uint16_t bufferSize) const;
    std::optional<TLinError> clientParam(TClientHandle client, uint16_t code, void* buffer,
                                         uint16_t bufferSize) const;
    std::optional<TLinError> status(THwHandle hw, TLinStatusRecord* status) const;
    std::optional<TLinError> targetTime(THwHandle hw, uint64_t nowUs,
                                        TLinTargetTime* targetTime) const;
    TLinError changeCounter(uint32_t* counter) const;

    // A whole record body as published, with its self-check (for tests and
    // diagnostics). nullopt: no consistent copy, or no such slot.
    struct Record {
        std::vector<uint8_t> body; // the meaningful bytes the check covers
        uint32_t check = 0;
    };
    std::optional<Record> hardwareListRecord() const;
    std::optional<Record> channelRecord(THwHandle hw) const;
    std::optional<Record> clientRecord(TClientHandle client) const;

    uint32_t channelSlots() const { return m_geometry.channelSlots; }
    // A private copy: its manager's liveness is not in it but in how it came.
    bool isCopy() const { return m_ownedCopy != nullptr; }

private:
    SnapshotReader(const uint8_t* memory, size_t size, const snapshot::Geometry& geometry,
                   const TLinVersion& version);
    const snapshot::Header* header() const;
    const uint8_t* channelAt(THwHandle hw) const;
    const uint8_t* clientAt(TClientHandle client) const;
    std::optional<TLinError> channelValues(THwHandle hw, snapshot::ChannelFixed* c) const;
    std::optional<TLinError> connectedHardware(const uint8_t* record, void* buffer,
                                               uint16_t bufferSize) const;
    bool complete() const;

    const uint8_t* m_memory;
    size_t m_size;
    snapshot::Geometry m_geometry;
    TLinVersion m_version;
    std::unique_ptr<uint64_t[]> m_ownedCopy; // the memory of a copy, else none (a mapping)
    uint64_t m_clockOffsetUs = 0;             // writer's clock minus ours, for a copy
};

} // namespace vorn
