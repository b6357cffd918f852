// Writes many wake-ups (the manager's non-blocking ends of manager/WakeUpPipe) at once. Waking each waiting reader with its own
// write() lets the woken reader take the processor from the manager at the end of
// every call, one switch per reader; submitted together through one io_uring call,
// the manager is interrupted at most once per batch. Without io_uring (an old
// kernel, a sandbox that forbids it) each descriptor gets its own write. Either
// way the write never waits: the descriptors are open files only the manager
// holds, non-blocking.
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

    // Writes one byte to each. A pipe that is full is already readable, so a
    // refused write loses no wake-up.
    void wake(std::span<const int> wakeUps);

private:
    struct Ring;
    void openRing();
    void wakeOneByOne(std::span<const int> wakeUps);
    void retryFailed();
    bool m_ringTried = false;
    std::unique_ptr<Ring> m_ring;
};

} // namespace vorn
