#include "manager/WakeBatch.h"

#include "manager/WakeUpPipe.h"

#include <cerrno>
#include <cstdint>
#include <liburing.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vorn {
namespace {

constexpr unsigned kEntries = 256; // every client's wake-up in one submission
// Read by the kernel when it carries out a write, possibly after wake() returned.
constexpr unsigned char kWakeByte = WakeUpPipe::kWakeByte;

} // namespace

struct WakeBatch::Ring {
    io_uring ring{};
    bool ready = false; // set up by the kernel: only then torn down
    ~Ring() {
        if (ready) {
            io_uring_queue_exit(&ring);
        }
    }
};

WakeBatch::WakeBatch() = default;

// Made at the first wake-up: a registry that never wakes anyone (a test, a fuzzer's
// input) costs no ring.
void WakeBatch::openRing() {
    m_ringTried = true;
    auto ring = std::make_unique<Ring>();
    // Needs writes whose success posts nothing (Linux 5.17): an older ring is not used.
    io_uring_params params{};
    ring->ready = io_uring_queue_init_params(kEntries, &ring->ring, &params) == 0;
    if (ring->ready && (params.features & IORING_FEAT_CQE_SKIP) != 0) {
        m_ring = std::move(ring);
    }
}

WakeBatch::~WakeBatch() = default;

void WakeBatch::wake(std::span<const int> wakeUps) {
    if (wakeUps.empty()) {
        return;
    }
    if (!m_ringTried) {
        openRing();
    }
    if (!m_ring) {
        wakeOneByOne(wakeUps);
        return;
    }
    io_uring* ring = &m_ring->ring;
    retryFailed();
    size_t next = 0;
    while (next < wakeUps.size()) {
        unsigned prepared = 0;
        while (next < wakeUps.size()) {
            io_uring_sqe* entry = io_uring_get_sqe(ring);
            if (!entry) {
                break;
            }
            io_uring_prep_write(entry, wakeUps[next], &kWakeByte, 1, 0);
            // A full pipe fails the write at once: without it the ring would keep the write
            // waiting in the kernel until the peer reads, one more for every wake-up.
            entry->rw_flags = RWF_NOWAIT;
            io_uring_sqe_set_data64(entry, static_cast<uint64_t>(wakeUps[next]));
            entry->flags |= IOSQE_CQE_SKIP_SUCCESS;
            ++next;
            ++prepared;
        }
        int submitted;
        do {
            submitted = io_uring_submit(ring);
        } while (submitted == -EINTR);
        if (submitted < 0) {
            // The ring failed: what it did not take is written one by one from now on.
            m_ring.reset();
            wakeOneByOne(wakeUps.subspan(next - prepared));
            return;
        }
        retryFailed();
    }
}

// Only a write that failed posts a completion. A full pipe is readable
// already, and one whose reader closed it wakes no one; anything else is
// written again directly, so no wake-up is lost.
void WakeBatch::retryFailed() {
    io_uring* ring = &m_ring->ring;
    io_uring_cqe* completion = nullptr;
    while (io_uring_peek_cqe(ring, &completion) == 0 && completion) {
        if (completion->res < 0 && completion->res != -EAGAIN && completion->res != -EPIPE) {
            const int fd = static_cast<int>(io_uring_cqe_get_data64(completion));
            wakeOneByOne(std::span<const int>(&fd, 1));
        }
        io_uring_cqe_seen(ring, completion);
    }
}

void WakeBatch::wakeOneByOne(std::span<const int> wakeUps) {
    for (const int fd : wakeUps) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &kWakeByte, 1);
    }
}

} // namespace vorn
