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
    ~SnapshotReader();
    SnapshotReader(const SnapshotReader&) = delete;
    SnapshotReader& operator=(const SnapshotReader&) = delete;

    enum class Liveness { Serving, Stopped, Stale };
    // Stale: the heartbeat is older than staleAfterUs at nowUs (both
    // CLOCK_MONOTONIC microseconds).
    Liveness liveness(uint64_t nowUs, uint64_t staleAfterUs) const;
    // How long ago at nowUs the manager last renewed its heartbeat.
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
};

} // namespace vorn
