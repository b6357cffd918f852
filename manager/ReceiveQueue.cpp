#include "manager/ReceiveQueue.h"

#include "linapi/ReceiveRing.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vorn {

ReceiveQueue::ReceiveQueue() {
    const int fd = ::memfd_create("vorn-receive-queue", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ::ftruncate(fd, ring::kSize) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
        void* memory = ::mmap(nullptr, ring::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory != MAP_FAILED) {
            m_memory = memory;
            m_mapped = true;
            m_memoryFd = fd;
            m_eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        }
    }
    if (!m_mapped) {
        if (fd >= 0) {
            ::close(fd);
        }
        m_memory = std::aligned_alloc(64, ring::kSize);
        if (!m_memory) {
            throw std::bad_alloc();
        }
        std::memset(m_memory, 0, ring::kSize);
    }
    ring::initialize(m_memory);
}

ReceiveQueue::~ReceiveQueue() {
    // A reader that still maps the ring learns that nothing more comes.
    ring::markClosed(m_memory);
    wakeReader();
    if (m_mapped) {
        ::munmap(m_memory, ring::kSize);
    } else {
        std::free(m_memory);
    }
    for (int fd : {m_memoryFd, m_eventFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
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
    if (m_eventFd >= 0) {
        const uint64_t one = 1;
        // Non-blocking: a counter that cannot grow is already readable.
        [[maybe_unused]] const ssize_t written = ::write(m_eventFd, &one, sizeof one);
    }
    m_wakeDue = false;
}

int ReceiveQueue::claimWakeUp() {
    m_wakeDue = false;
    return m_eventFd;
}

} // namespace vorn
