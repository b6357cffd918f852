// One client's receive queue: the shared-memory ring (linapi/ReceiveRing.h) the
// manager appends to, and the event descriptor that wakes a waiting reader. The
// owning library maps the ring read-write (it claims messages there) and waits
// on the descriptor; the manager never trusts what it finds in the ring beyond
// its own write index.
#pragma once

#include "linapi/VornApi.h"

#include <cstdint>
#include <memory>

namespace vorn {

class ReceiveQueue {
public:
    // Shared memory and an event descriptor when the system gives them, else
    // private memory: the queue works the same, only over the socket.
    ReceiveQueue();
    ~ReceiveQueue();
    ReceiveQueue(const ReceiveQueue&) = delete;
    ReceiveQueue& operator=(const ReceiveQueue&) = delete;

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
    // wake-up and returns the descriptor to write (-1: none to write).
    int claimWakeUp();
    bool wakeDue() const { return m_wakeDue; }

    bool shared() const { return m_memoryFd >= 0 && m_eventFd >= 0; }
    int memoryFd() const { return m_memoryFd; }
    int eventFd() const { return m_eventFd; }

private:
    void* m_memory = nullptr;
    bool m_mapped = false;
    int m_memoryFd = -1;
    int m_eventFd = -1;
    uint64_t m_writeIndex = 0;
    bool m_wakeDue = false;
};

} // namespace vorn
