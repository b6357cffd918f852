// One client's receive queue: the ring (linapi/ReceiveRing.h) the manager
// appends to, in private memory until the client's own connection asks to
// share it; then in shared memory, with a wake-up for a waiting reader (the
// read end of a pipe whose write end only the manager holds). The owning
// library maps the ring read-write (it claims messages there) and waits on the
// wake-up; the manager never trusts what it finds in the ring beyond its own
// write index.
#pragma once

#include "linapi/VornApi.h"
#include "manager/WakeUpPipe.h"

#include <cstdint>
#include <functional>

namespace vorn {

class ReceiveQueue {
public:
    ReceiveQueue();
    ~ReceiveQueue();
    ReceiveQueue(const ReceiveQueue&) = delete;
    ReceiveQueue& operator=(const ReceiveQueue&) = delete;

    // Moves the ring, as it stands, into shared memory: the manager then holds
    // up to two descriptors for it (the memory, and the write end of the
    // wake-up newReaderWakeUp makes), and onClosed runs when the queue goes.
    // False (nothing changed) when the system gives no sealed memory now.
    bool share(std::function<void()> onClosed);
    // A fresh wake-up for the reader: the read end, the caller's to pass and
    // close; -1 when not shared or no pipe can be had. The one handed out
    // before stops waking.
    int newReaderWakeUp();

    // False when full: the message is lost.
    bool push(const TLinRcvMsg& message);
    bool take(TLinRcvMsg* message);
    uint32_t size() const;
    void clear();
    // Wakes a waiting reader although nothing new waits, so that it looks
    // for news of another kind; true when the wake-up became due.
    bool wakeWithoutMessage();
    // Sends the wake-up that pushes found due since the last call.
    void wakeReader();
    // The same for a caller that wakes many readers at once: clears the due
    // wake-up and returns the descriptor to write one byte to (-1: none).
    int claimWakeUp();
    bool wakeDue() const { return m_wakeDue; }

    bool shared() const { return m_memoryFd >= 0; }
    int memoryFd() const { return m_memoryFd; }

private:
    void* m_memory = nullptr;
    int m_memoryFd = -1;
    WakeUpPipe m_wakeUp;
    uint64_t m_writeIndex = 0;
    bool m_wakeDue = false;
    std::function<void()> m_onClosed;
};

} // namespace vorn
