#include "manager/ReceiveQueue.h"

#include "linapi/ReceiveRing.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace vorn {

ReceiveQueue::ReceiveQueue() {
    m_memory = std::aligned_alloc(64, ring::kSize);
    if (!m_memory) {
        throw std::bad_alloc();
    }
    std::memset(m_memory, 0, ring::kSize);
    ring::initialize(m_memory);
}

ReceiveQueue::~ReceiveQueue() {
    if (shared()) {
        // A reader that still maps the ring learns that nothing more comes.
        ring::markClosed(m_memory);
        wakeReader();
        ::munmap(m_memory, ring::kSize);
        ::close(m_memoryFd);
    } else {
        std::free(m_memory);
    }
    if (m_onClosed) {
        m_onClosed();
    }
}

bool ReceiveQueue::share(std::function<void()> onClosed) {
    if (shared()) {
        return true;
    }
    const int fd = ::memfd_create("vorn-receive-queue", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return false;
    }
    void* memory = MAP_FAILED;
    if (::ftruncate(fd, ring::kSize) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
        memory = ::mmap(nullptr, ring::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (memory == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // Only the manager has seen the private ring: its words move over as they are.
    std::memcpy(memory, m_memory, ring::kSize);
    std::free(m_memory);
    m_memory = memory;
    m_memoryFd = fd;
    m_onClosed = std::move(onClosed);
    return true;
}

// Starts empty: the first message, or news, wakes the reader.
int ReceiveQueue::newReaderWakeUp() {
    return shared() ? m_wakeUp.renew(false) : -1;
}

bool ReceiveQueue::push(const TLinRcvMsg& message) {
    bool wake = false;
    const bool stored = ring::append(m_memory, &m_writeIndex, message, &wake);
    m_wakeDue = m_wakeDue || wake;
    return stored;
}

bool ReceiveQueue::take(TLinRcvMsg* message) {
    // Busy or corrupt reads as empty: the next read tries again.
    return ring::take(m_memory, message) == ring::Taken::Message;
}

uint32_t ReceiveQueue::size() const {
    return ring::count(m_memory);
}

void ReceiveQueue::clear() {
    ring::clear(m_memory, m_writeIndex);
}

bool ReceiveQueue::wakeWithoutMessage() {
    const bool waited = ring::disarm(m_memory);
    m_wakeDue = m_wakeDue || waited;
    return waited;
}

void ReceiveQueue::wakeReader() {
    m_wakeUp.wake();
    m_wakeDue = false;
}

int ReceiveQueue::claimWakeUp() {
    m_wakeDue = false;
    return m_wakeUp.writeEnd();
}

} // namespace vorn
