/*
 * Computes where each part of the snapshot lies for a given channel-slot count, and the checksum
 * each record carries.
 */
#include "linapi/SnapshotLayout.h"

namespace vorn::snapshot {

// Parts follow one another: header, hardware list, channelSlots channel records, then kClientSlots
// client records. A handle list takes two bytes per channel rounded up to a word, so 5 slots give
// alignWord(10) = 16 bytes.
Geometry geometryFor(uint32_t channelSlots) {
    Geometry g{};
    g.channelSlots = channelSlots;
    g.hardwareListOffset = sizeof(Header);
    const size_t listSize =
        sizeof(RecordHead) + sizeof(HardwareListFixed) + alignWord(2 * size_t(channelSlots));
    g.channelsOffset = static_cast<uint32_t>(g.hardwareListOffset + listSize);
    g.channelStride =
        static_cast<uint32_t>(sizeof(RecordHead) + sizeof(ChannelFixed) + kClientListCapacity);
    g.clientsOffset = static_cast<uint32_t>(g.channelsOffset + size_t(g.channelStride) * channelSlots);
    g.clientStride = static_cast<uint32_t>(sizeof(RecordHead) + sizeof(ClientFixed) +
                                           alignWord(2 * size_t(channelSlots)));
    g.totalSize = static_cast<uint32_t>(g.clientsOffset + size_t(g.clientStride) * kClientSlots);
    return g;
}

uint32_t recordCheck(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Each byte is xored in and then multiplied; uint32_t arithmetic wraps modulo 2^32. An empty
    // range returns the starting value.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

} // namespace vorn::snapshot
