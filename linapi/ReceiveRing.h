// A client's receive queue in shared memory: the manager appends, the library
// (and the manager itself, for a read over the socket) takes from the front.
// docs/protocol.md describes the layout; this header is its single definition.
//
// One writer: only the manager moves the write index. Any number of takers:
// a taker copies the oldest slot between two equal reads of its sequence and
// then claims it by moving the read index with a compare-and-swap, so a copy
// that a reset or an overwrite made stale is never handed out. Neither side
// trusts an index it did not write: a write index ahead of the capacity or a
// read index beyond the write index counts as corrupt.
#pragma once

#include "linapi/VornApi.h"

#include <cstddef>
#include <cstdint>

namespace vorn::ring {

constexpr uint32_t kMagic = 0x47525256; // "VRRG"
constexpr uint32_t kCapacity = 1024;

// Each index on a cache line of its own: the writer and the takers do not
// bounce one line between them on every message.
struct Header {
    uint32_t magic;
    uint32_t capacity;
    uint32_t slotSize;
    uint32_t closed; // 1: the client is gone; the memory is no longer written
    uint8_t pad0[48];
    uint64_t writeIndex; // messages ever appended; only the manager stores it
    uint8_t pad1[56];
    uint64_t readIndex; // messages ever taken; moved by compare-and-swap
    uint8_t pad2[56];
    // 1: a taker found the queue empty and waits for a wake-up on the event
    // descriptor; the writer clears it when it sends one.
    uint32_t armed;
    uint8_t pad3[60];
};

struct Slot {
    uint64_t sequence; // index + 1 of the message it holds; 0 while written
    TLinRcvMsg message;
};

static_assert(sizeof(Header) == 256 && sizeof(Slot) == 32 && sizeof(TLinRcvMsg) == 24);

constexpr size_t kSize = sizeof(Header) + size_t(kCapacity) * sizeof(Slot);

// Prepares fresh (zeroed) memory of kSize bytes.
void initialize(void* memory);
// Whether memory of `size` bytes holds a ring this code can use.
bool isValid(const void* memory, size_t size);

enum class Taken { Message, Empty, Busy, Corrupt };
// Takes the oldest message into *out. Busy: the slot kept changing under the
// copy (try again later); Corrupt: the indexes make no sense.
Taken take(void* memory, TLinRcvMsg* out);
// Messages waiting; the capacity when the indexes are corrupt.
uint32_t count(const void* memory);
bool isClosed(const void* memory);

// The writer's side. Appends unless full (false: the message is lost, the
// newest goes first). *wake: the queue was empty and a taker waits for it.
bool append(void* memory, uint64_t* writeIndex, const TLinRcvMsg& message, bool* wake);
// Empties the queue: what was waiting is never taken.
void clear(void* memory, uint64_t writeIndex);
void markClosed(void* memory);
// News that comes as no message (the client's channel was unplugged): takes back
// a waiting taker's armed word. True when one waited: wake it, and it looks.
bool disarm(void* memory);

// A taker that found the queue empty: arms the wake-up. True when the queue
// is still empty afterwards (the caller may sleep), false when a message came
// in meanwhile.
bool armIfEmpty(void* memory);
bool isArmed(const void* memory);

} // namespace vorn::ring
