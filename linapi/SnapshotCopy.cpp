/*
 * Turns the snapshot into one message and rebuilds it on the other side. encodeCopy writes the
 * writer's clock, the raw header, the hardware list, then each present channel and each present
 * client; every record goes out as its stored check plus its checked bytes. rebuildCopy reads the
 * same order back into zeroed private memory laid out by geometryFor. It validates header fields,
 * handles and lengths, and recomputes each check. Any failure drops the whole copy, so a partly
 * built rebuild is never returned.
 */
#include "linapi/SnapshotCopy.h"

#include "linapi/Protocol.h"

#include <cstring>

namespace vorn::snapshot {
namespace {

const RecordHead* headAt(const uint8_t* record) {
    return reinterpret_cast<const RecordHead*>(record);
}

// Copies the fixed part after the head out by value, with no sequence check. encodeCopy reads only
// the writer's own memory this way.
template <typename Fixed> Fixed fixedAt(const uint8_t* record) {
    Fixed fixed;
    std::memcpy(&fixed, record + sizeof(RecordHead), sizeof fixed);
    return fixed;
}

// Sends the check as stored rather than a recomputed one. The receiver recomputes it over exactly
// these checkedSize bytes.
void putRecord(wire::PayloadWriter& w, const uint8_t* record, size_t checkedSize) {
    w.u32(headAt(record)->check);
    w.raw(record + sizeof(RecordHead), checkedSize);
}

// Reads one record's check and body of fixed part + listBytes(fixed) into
// `record` (in the rebuilt memory), if the check holds.
template <typename Fixed, typename ListBytes>
bool takeRecord(wire::PayloadReader& r, uint8_t* record, ListBytes&& listBytes) {
    const uint32_t check = r.u32();
    Fixed fixed{};
    if (!r.raw(&fixed, sizeof fixed)) {
        return false;
    }
    // listBytes vets the fixed part and returns nullopt for nonsense. Bytes already written into
    // the record do not matter, because the caller discards the whole copy on false.
    const std::optional<size_t> list = listBytes(fixed);
    uint8_t* body = record + sizeof(RecordHead);
    std::memcpy(body, &fixed, sizeof fixed);
    if (!list || !r.raw(body + sizeof fixed, *list)) {
        return false;
    }
    reinterpret_cast<RecordHead*>(record)->check = check;
    // The record's sequence stays 0 from the zeroed memory. That value is even and never changes,
    // so readRecord accepts the rebuilt record at its first look.
    return recordCheck(body, sizeof fixed + *list) == check;
}

uint8_t* recordIn(uint64_t* memory, uint32_t offset, uint32_t stride, uint32_t handle) {
    // Handle 1 is the first record. Callers have already rejected handle 0, so handle - 1 never
    // wraps.
    return reinterpret_cast<uint8_t*>(memory) + offset + size_t(handle - 1) * stride;
}

} // namespace

void encodeCopy(const uint8_t* memory, const Geometry& g, uint64_t nowUs,
                std::vector<uint8_t>& payload) {
    wire::PayloadWriter w(payload);
    w.u64(nowUs);
    w.raw(memory, sizeof(Header));
    const uint8_t* list = memory + g.hardwareListOffset;
    // The list body is its fixed part plus two bytes per handle: count 3 sends 8 + 6 = 14 bytes.
    putRecord(w, list, sizeof(HardwareListFixed) + 2 * size_t(fixedAt<HardwareListFixed>(list).count));

    // Only records whose present byte is set are sent, each preceded by its handle, so empty slots
    // cost nothing on the wire.
    std::vector<uint32_t> present;
    for (uint32_t h = 1; h <= g.channelSlots; ++h) {
        if (fixedAt<ChannelFixed>(memory + g.channelsOffset + size_t(h - 1) * g.channelStride).present) {
            present.push_back(h);
        }
    }
    w.u16(static_cast<uint16_t>(present.size()));
    for (uint32_t h : present) {
        const uint8_t* record = memory + g.channelsOffset + size_t(h - 1) * g.channelStride;
        w.u16(static_cast<uint16_t>(h));
        // A channel lists its client handles one byte each, so its body is clientCount bytes past
        // the fixed part.
        putRecord(w, record, sizeof(ChannelFixed) + fixedAt<ChannelFixed>(record).clientCount);
    }
    present.clear();
    for (uint32_t h = 1; h <= kClientSlots; ++h) {
        if (fixedAt<ClientFixed>(memory + g.clientsOffset + size_t(h - 1) * g.clientStride).present) {
            present.push_back(h);
        }
    }
    w.u16(static_cast<uint16_t>(present.size()));
    for (uint32_t h : present) {
        const uint8_t* record = memory + g.clientsOffset + size_t(h - 1) * g.clientStride;
        // Client handles run from 1 to kClientSlots (255), so one byte carries them.
        w.u8(static_cast<uint8_t>(h));
        putRecord(w, record, sizeof(ClientFixed) + 2 * size_t(fixedAt<ClientFixed>(record).channelCount));
    }
}

std::optional<RebuiltCopy> rebuildCopy(const uint8_t* data, size_t size) {
    wire::PayloadReader r(data, size);
    RebuiltCopy copy;
    copy.writerNowUs = r.u64();
    Header header{};
    // The header must match this library's constants. A writer that is not serving, or a complete
    // flag other than 0 or 1, is refused.
    if (!r.raw(&header, sizeof header) || header.magic != kMagic ||
        header.layoutVersion != kLayoutVersion || header.headerSize != sizeof(Header) ||
        header.state != kStateServing || header.complete > 1 || header.channelSlots == 0 ||
        header.channelSlots > kMaxChannelSlots || header.clientSlots != kClientSlots) {
        return std::nullopt;
    }
    // The layout is recomputed from channelSlots alone; the writer's offsets and strides place
    // nothing here.
    const Geometry g = geometryFor(header.channelSlots);
    copy.geometry = g;
    // Every section size is a multiple of 8, by the static_asserts and alignWord, so totalSize / 8
    // words cover the layout exactly.
    copy.memory = std::make_unique<uint64_t[]>(g.totalSize / 8); // zeroed: every record empty
    uint64_t* memory = copy.memory.get();

    // Our own geometry, whatever offsets the writer uses in its memory.
    header.totalSize = g.totalSize;
    header.hardwareListOffset = g.hardwareListOffset;
    header.channelsOffset = g.channelsOffset;
    header.channelStride = g.channelStride;
    header.clientsOffset = g.clientsOffset;
    header.clientStride = g.clientStride;
    std::memcpy(memory, &header, sizeof header);

    // The caps match what the reader trusts: a list count up to channelSlots, a channel's clients
    // below kClientListCapacity, and a client's channels up to channelSlots.
    const auto listOk = takeRecord<HardwareListFixed>(
        r, reinterpret_cast<uint8_t*>(memory) + g.hardwareListOffset,
        [&](const HardwareListFixed& f) {
            return f.count <= g.channelSlots ? std::optional<size_t>(2 * size_t(f.count)) : std::nullopt;
        });
    if (!listOk) {
        return std::nullopt;
    }
    const uint16_t channels = r.u16();
    uint32_t previous = 0;
    for (uint16_t i = 0; i < channels; ++i) {
        const uint16_t handle = r.u16();
        // previous starts at 0 and handles must rise strictly. This rejects 0, duplicates and
        // out-of-order handles; for example, 2 after 5 fails.
        if (!r.ok() || handle <= previous || handle > g.channelSlots) {
            return std::nullopt;
        }
        previous = handle;
        const bool ok = takeRecord<ChannelFixed>(
            r, recordIn(memory, g.channelsOffset, g.channelStride, handle), [](const ChannelFixed& f) {
                const bool sane = f.present == 1 && f.nameLength <= kNameCapacity &&
                                  f.clientCount < kClientListCapacity;
                return sane ? std::optional<size_t>(f.clientCount) : std::nullopt;
            });
        if (!ok) {
            return std::nullopt;
        }
    }
    const uint16_t clients = r.u16();
    previous = 0;
    for (uint16_t i = 0; i < clients; ++i) {
        // A u8 handle cannot exceed kClientSlots (255), so only the rising-order check is needed.
        const uint8_t handle = r.u8();
        if (!r.ok() || handle <= previous) {
            return std::nullopt;
        }
        previous = handle;
        const bool ok = takeRecord<ClientFixed>(
            r, recordIn(memory, g.clientsOffset, g.clientStride, handle), [&](const ClientFixed& f) {
                const bool sane = f.present == 1 && f.nameLength <= kNameCapacity &&
                                  f.channelCount <= g.channelSlots;
                return sane ? std::optional<size_t>(2 * size_t(f.channelCount)) : std::nullopt;
            });
        if (!ok) {
            return std::nullopt;
        }
    }
    // Bytes left after the last client make the copy unsound.
    if (!r.atEnd()) {
        return std::nullopt;
    }
    return copy;
}

} // namespace vorn::snapshot
