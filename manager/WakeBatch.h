// Writes many event descriptors at once. Waking each waiting reader with its own
// write() lets the woken reader take the processor from the manager at the end of
// every call, one switch per reader; submitted together through one io_uring call,
// the manager is interrupted at most once per batch. Without io_uring (an old
// kernel, a sandbox that forbids it) each descriptor gets its own write.
#pragma once

#include <memory>
#include <span>

namespace vorn {

class WakeBatch {
public:
    WakeBatch();
    ~WakeBatch();
    WakeBatch(const WakeBatch&) = delete;
    WakeBatch& operator=(const WakeBatch&) = delete;

    // Adds 1 to each event descriptor. A descriptor whose counter cannot grow
    // is already readable, so a failed write loses no wake-up.
    void wake(std::span<const int> eventFds);

private:
    struct Ring;
    void openRing();
    void wakeOneByOne(std::span<const int> eventFds);
    void retryFailed();
    bool m_ringTried = false;
    std::unique_ptr<Ring> m_ring;
};

} // namespace vorn
