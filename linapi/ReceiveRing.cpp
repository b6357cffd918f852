/*
 * Implements a client's shared receive queue. The manager appends through its own copy of the
 * write index, and any number of takers remove the oldest message. Both indexes only grow, and
 * each one picks its slot as index modulo kCapacity. A slot's sequence word is 0 while it is being
 * written and index + 1 once it is done, so a taker can tell a finished slot from a stale or
 * half-written one. The armed word coordinates sleeping: armIfEmpty sets it, and append or disarm
 * clears it and reports whether a wake-up is due.
 */
#include "linapi/ReceiveRing.h"

#include "linapi/SnapshotLayout.h"

#include <cstring>

namespace vorn::ring {
namespace {

// Number of rounds a taker spends before it reports Busy, counting rounds where the slot changed
// under its copy or another taker claimed the message first.
constexpr int kTakeTries = 100;

Header* headerOf(void* memory) {
    return static_cast<Header*>(memory);
}

const Header* headerOf(const void* memory) {
    return static_cast<const Header*>(memory);
}

// Slots follow the header directly. With kCapacity 1024, index 1025 lands in slot 1.
Slot* slotOf(void* memory, uint64_t index) {
    return reinterpret_cast<Slot*>(static_cast<uint8_t*>(memory) + sizeof(Header)) +
           index % kCapacity;
}

uint64_t load(const uint64_t* word) {
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

// Read may not pass write, and at most kCapacity messages may wait: read 0 with write 1025 is
// corrupt, while read 0 with write 1024 is merely full.
bool corrupt(uint64_t read, uint64_t write) {
    return read > write || write - read > kCapacity;
}

} // namespace

void initialize(void* memory) {
    Header* h = headerOf(memory);
    h->magic = kMagic;
    h->capacity = kCapacity;
    h->slotSize = sizeof(Slot);
}

bool isValid(const void* memory, size_t size) {
    if (!memory || size < kSize || reinterpret_cast<uintptr_t>(memory) % 64 != 0) {
        return false;
    }
    const Header* h = headerOf(memory);
    return h->magic == kMagic && h->capacity == kCapacity && h->slotSize == sizeof(Slot);
}

Taken take(void* memory, TLinRcvMsg* out) {
    Header* h = headerOf(memory);
    for (int tries = 0; tries < kTakeTries; ++tries) {
        uint64_t read = load(&h->readIndex);
        const uint64_t write = load(&h->writeIndex);
        if (read == write) {
            return Taken::Empty;
        }
        if (corrupt(read, write)) {
            return Taken::Corrupt;
        }
        Slot* slot = slotOf(memory, read);
        // The acquire load pairs with the writer's release store of the sequence, so a match makes
        // this index's message words visible.
        const uint64_t before = __atomic_load_n(&slot->sequence, __ATOMIC_ACQUIRE);
        if (before != read + 1) {
            continue; // rewritten after a reset; the read index has moved on
        }
        TLinRcvMsg copy;
        snapshot::loadWords(&slot->message, &copy, sizeof copy);
        snapshot::fenceAcquire();
        // A changed sequence means the writer reused the slot during the copy, so the copy may be
        // torn.
        if (__atomic_load_n(&slot->sequence, __ATOMIC_RELAXED) != before) {
            continue;
        }
        // A failed exchange means another taker claimed this message; the loop then rereads both
        // indexes.
        if (__atomic_compare_exchange_n(&h->readIndex, &read, read + 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            *out = copy;
            return Taken::Message;
        }
    }
    return Taken::Busy;
}

uint32_t count(const void* memory) {
    const Header* h = headerOf(memory);
    const uint64_t read = load(&h->readIndex);
    const uint64_t write = load(&h->writeIndex);
    return corrupt(read, write) ? kCapacity : static_cast<uint32_t>(write - read);
}

bool isClosed(const void* memory) {
    return __atomic_load_n(&headerOf(memory)->closed, __ATOMIC_ACQUIRE) != 0;
}

bool append(void* memory, uint64_t* writeIndex, const TLinRcvMsg& message, bool* wake) {
    Header* h = headerOf(memory);
    const uint64_t write = *writeIndex;
    uint64_t read = load(&h->readIndex);
    if (corrupt(read, write)) {
        // A taker wrote nonsense: only its own queue suffers, and starts afresh.
        __atomic_store_n(&h->readIndex, write, __ATOMIC_SEQ_CST);
        read = write;
    }
    *wake = false;
    if (write - read >= kCapacity) {
        return false;
    }
    Slot* slot = slotOf(memory, write);
    // The release fence orders this zero before the message words, so a taker that copied any of
    // the new words fails its recheck.
    __atomic_store_n(&slot->sequence, 0, __ATOMIC_RELAXED);
    snapshot::fenceRelease();
    snapshot::storeWords(&slot->message, &message, sizeof message);
    __atomic_store_n(&slot->sequence, write + 1, __ATOMIC_RELEASE);
    *writeIndex = write + 1;
    __atomic_store_n(&h->writeIndex, write + 1, __ATOMIC_SEQ_CST);
    // A plain look first: the exchange is only paid when someone waits.
    *wake = __atomic_load_n(&h->armed, __ATOMIC_SEQ_CST) != 0 &&
            __atomic_exchange_n(&h->armed, 0u, __ATOMIC_SEQ_CST) != 0;
    return true;
}

// Setting read equal to the writer's index makes every later take return Empty until the next
// append.
void clear(void* memory, uint64_t writeIndex) {
    __atomic_store_n(&headerOf(memory)->readIndex, writeIndex, __ATOMIC_SEQ_CST);
}

void markClosed(void* memory) {
    __atomic_store_n(&headerOf(memory)->closed, 1u, __ATOMIC_RELEASE);
}

bool disarm(void* memory) {
    return __atomic_exchange_n(&headerOf(memory)->armed, 0u, __ATOMIC_SEQ_CST) != 0;
}

bool armIfEmpty(void* memory) {
    Header* h = headerOf(memory);
    // Both sides use sequentially consistent accesses, and armed is set before the indexes are
    // read. So a concurrent append either sees armed set or has already moved the write index that
    // this check reads, and no wake-up is lost.
    __atomic_store_n(&h->armed, 1u, __ATOMIC_SEQ_CST);
    if (load(&h->readIndex) == load(&h->writeIndex)) {
        return true;
    }
    // Messages wait and the caller takes them now: an armed word would only cost the
    // writer a needless wake-up.
    __atomic_exchange_n(&h->armed, 0u, __ATOMIC_SEQ_CST);
    return false;
}

bool isArmed(const void* memory) {
    return __atomic_load_n(&headerOf(memory)->armed, __ATOMIC_SEQ_CST) != 0;
}

} // namespace vorn::ring
