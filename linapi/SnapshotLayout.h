// The shared-memory snapshot through which the manager publishes every value
// of the read-only API calls, and the library reads them without a round trip.
// One writer (the manager), any number of read-only mappings. docs/protocol.md
// describes the layout; this header is its single definition.
//
// Every record starts with a sequence word and a check word. The writer makes
// the sequence odd, writes the record, makes it even again; a reader copies
// what it needs between two reads of an equal, even sequence. Words are moved
// with relaxed atomic 8-byte accesses, so neither side ever reads or writes a
// value the other half-wrote as far as the language is concerned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::snapshot {

constexpr uint32_t kMagic = 0x504E5356; // "VSNP"
constexpr uint32_t kLayoutVersion = 2;
constexpr uint32_t kStateServing = 1;
constexpr uint32_t kStateStopped = 2; // the manager shut down; reconnect to find a new one
constexpr size_t kNameCapacity = 48;
constexpr size_t kClientSlots = 255;
constexpr size_t kClientListCapacity = 256; // a channel's client handles, 255 at most
constexpr size_t kBusErrorKinds = 6;         // a channel's error counters, by bus error code - 1

// At offset 0 of the mapping. Fields after `heartbeatUs` never change after
// the manager hands the memory out, except `topologyChanges`.
struct Header {
    uint32_t magic;
    uint32_t layoutVersion;
    uint32_t headerSize;
    uint32_t totalSize;
    uint32_t state;        // kStateServing or kStateStopped
    uint32_t complete;     // 1: every channel has its slot; 0: ask over the socket
    uint64_t heartbeatUs;  // CLOCK_MONOTONIC microseconds, renewed every few milliseconds
    uint16_t version[4];   // major, minor, revision, build
    uint32_t channelSlots; // channel records for handles 1..channelSlots
    uint32_t clientSlots;  // client records for handles 1..clientSlots
    uint32_t hardwareListOffset;
    uint32_t channelsOffset;
    uint32_t channelStride;
    uint32_t clientsOffset;
    uint32_t clientStride;
    // Bumped (release) after the records show a client registering or leaving,
    // connecting or disconnecting, a device plugged or unplugged, or a channel's
    // mode changing: a watcher compares one word instead of every record.
    uint32_t topologyChanges;
};

struct RecordHead {
    uint32_t sequence; // odd while the writer is inside the record
    uint32_t check;    // recordCheck() of the record's meaningful bytes
};

// The channels in plug order: head, this, then `count` handles (channelSlots room).
struct HardwareListFixed {
    uint16_t count;
    uint16_t reserved[3];
};

// Head, this, then the connected client handles (kClientListCapacity bytes).
struct ChannelFixed {
    uint8_t present;
    uint8_t mode;
    uint8_t busState;
    uint8_t freeSendQueue;
    uint16_t clientCount;
    uint16_t nameLength;
    int32_t deviceNumber;
    int32_t channelNumber;
    int32_t bitRate;
    int32_t type;
    int32_t idNumber;
    uint32_t reserved;
    uint64_t messageFilter;
    uint64_t pluggedAtUs; // target time = CLOCK_MONOTONIC microseconds - this
    char name[kNameCapacity];
    uint32_t errorCounters[kBusErrorKinds]; // since plugging or the last reset
};

// Head, this, then the connected channel handles (channelSlots of them).
struct ClientFixed {
    uint8_t present;
    uint8_t statusFrames;
    uint16_t nameLength;
    uint16_t channelCount;
    uint16_t reserved;
    uint64_t windowHandle;
    uint32_t receiveQueueCount;
    uint32_t transmitted;
    uint32_t received;
    uint32_t reserved2;
    char name[kNameCapacity];
};

static_assert(sizeof(Header) % 8 == 0 && sizeof(RecordHead) == 8);
static_assert(sizeof(HardwareListFixed) % 8 == 0 && sizeof(ChannelFixed) % 8 == 0 &&
              sizeof(ClientFixed) % 8 == 0);

constexpr size_t alignWord(size_t n) {
    return (n + 7) & ~size_t(7);
}

// Where everything lies for a given number of channel slots.
struct Geometry {
    uint32_t channelSlots;
    uint32_t hardwareListOffset;
    uint32_t channelsOffset;
    uint32_t channelStride;
    uint32_t clientsOffset;
    uint32_t clientStride;
    uint32_t totalSize;
};
Geometry geometryFor(uint32_t channelSlots);

// FNV-1a over the bytes: the self-check of a record body.
uint32_t recordCheck(const void* data, size_t size);

// Relaxed atomic word copies between private memory and the mapping. `shared`
// must be 8-byte aligned; `size` is rounded up to whole words, so both sides
// need that much room.
inline void loadWords(const void* shared, void* out, size_t size) {
    const auto* from = static_cast<const uint64_t*>(shared);
    auto* to = static_cast<uint8_t*>(out);
    for (size_t i = 0; i * 8 < size; ++i) {
        const uint64_t word = __atomic_load_n(from + i, __ATOMIC_RELAXED);
        __builtin_memcpy(to + i * 8, &word, 8);
    }
}

inline void storeWords(void* shared, const void* in, size_t size) {
    auto* to = static_cast<uint64_t*>(shared);
    const auto* from = static_cast<const uint8_t*>(in);
    for (size_t i = 0; i * 8 < size; ++i) {
        uint64_t word;
        __builtin_memcpy(&word, from + i * 8, 8);
        __atomic_store_n(to + i, word, __ATOMIC_RELAXED);
    }
}

inline uint32_t loadAcquire(const uint32_t* word) {
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}
inline uint32_t loadRelaxed(const uint32_t* word) {
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}
inline uint64_t loadRelaxed64(const uint64_t* word) {
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}
inline void storeRelease(uint32_t* word, uint32_t value) {
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}
inline void storeRelaxed(uint32_t* word, uint32_t value) {
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
}
inline void storeRelaxed64(uint64_t* word, uint64_t value) {
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
}
inline void fenceAcquire() {
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
}
inline void fenceRelease() {
    __atomic_thread_fence(__ATOMIC_RELEASE);
}

} // namespace vorn::snapshot
