// The snapshot as one message, for a library that cannot map the shared
// memory (descriptors do not travel through a forwarded socket). The copy
// carries only what is present, each record with its self-check; the
// receiver rebuilds the layout in private memory, so the reader answers from
// it exactly as from a mapping, and checks everything it was sent first.
//
//   u64 writer's CLOCK_MONOTONIC microseconds, header (as in the mapping),
//   hardware list: u32 check, body; u16 channel count, each: u16 handle,
//   u32 check, body; u16 client count, each: u8 handle, u32 check, body.
//   A body is the record's checked bytes: its fixed part and the used list.
#pragma once

#include "linapi/SnapshotLayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::snapshot {

// Appends the copy of the snapshot in `memory` to payload. Only its writer
// encodes it (no record is being written meanwhile). nowUs: the writer's
// CLOCK_MONOTONIC time.
void encodeCopy(const uint8_t* memory, const Geometry& geometry, uint64_t nowUs,
                std::vector<uint8_t>& payload);

// A copy rebuilt in the snapshot layout: a header of our own geometry and
// every record the copy named, the rest empty.
struct RebuiltCopy {
    std::unique_ptr<uint64_t[]> memory;
    Geometry geometry{};
    uint64_t writerNowUs = 0;
};
// nullopt for anything that is not a sound copy: a header of another layout,
// a handle out of range or twice, a count or length over its room, a record
// whose check fails, bytes missing or left over.
std::optional<RebuiltCopy> rebuildCopy(const uint8_t* data, size_t size);

// The most channel slots a reader accepts: one per hardware handle the API has (1..255).
constexpr uint32_t kMaxChannelSlots = 255;

} // namespace vorn::snapshot
