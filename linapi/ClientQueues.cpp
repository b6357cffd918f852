#include "linapi/ClientQueues.h"

#include "linapi/ReceiveRing.h"
#include "linapi/WaitSet.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

// One mapped ring with its wake-up. The wait descriptor is an epoll set of the
// wake-up and the connection, so a waiter also wakes when the manager goes.
struct ClientQueues::Queue {
    void* memory = nullptr;
    int wakeUp = -1;
    int connection = -1;
    int waitSet = -1;

    ~Queue() {
        if (memory) {
            ::munmap(memory, ring::kSize);
        }
        for (int fd : {wakeUp, connection, waitSet}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

namespace {

// The ring as the manager made it: a memfd of the ring's size, sealed against
// shrinking (memory that could shrink under the mapping would kill the reader).
void* mapRing(int fd) {
    struct stat info {};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != static_cast<off_t>(ring::kSize) || seals < 0 ||
        (seals & F_SEAL_SHRINK) == 0) {
        return nullptr;
    }
    void* memory = ::mmap(nullptr, ring::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    if (!ring::isValid(memory, ring::kSize)) {
        ::munmap(memory, ring::kSize);
        return nullptr;
    }
    return memory;
}

} // namespace

ClientQueues::ClientQueues(SocketManagerLink& link) : m_link(link) {}

ClientQueues::~ClientQueues() = default;

void ClientQueues::dropAll() {
    for (auto& queue : m_queues) {
        queue.reset();
    }
    m_refused.fill(false);
}

// The queues of a closed connection belong to clients that are gone.
ClientQueues::Queue* ClientQueues::find(TClientHandle client) {
    const uint64_t generation = m_link.connectionGeneration();
    if (generation != m_generation) {
        dropAll();
        m_generation = generation;
    }
    return m_queues[client].get();
}

ClientQueues::Queue* ClientQueues::open(TClientHandle client, TLinError* refusal) {
    if (m_refused[client]) {
        *refusal = LinErrIllegalParameter;
        return nullptr;
    }
    SocketManagerLink::ReceiveQueueDescriptors descriptors;
    *refusal = m_link.openReceiveQueue(client, &descriptors);
    if (*refusal != LinErrOk) {
        // Not ours, or not shared: the socket answers for this client. A
        // manager that could not be reached, or was too busy to answer in time,
        // is asked again next time.
        m_refused[client] =
            *refusal != LinErrServiceUnavailable && *refusal != LinErrServiceTimeout;
        return nullptr;
    }
    auto queue = std::make_unique<Queue>();
    queue->wakeUp = descriptors.wakeUp;
    queue->connection = descriptors.connection;
    queue->memory = mapRing(descriptors.memory);
    ::close(descriptors.memory);
    if (!queue->memory || !acceptWakeUp(queue->wakeUp) ||
        descriptors.generation != m_link.connectionGeneration()) {
        m_refused[client] = true;
        *refusal = LinErrIllegalParameter;
        return nullptr;
    }
    m_generation = descriptors.generation;
    m_queues[client] = std::move(queue);
    return m_queues[client].get();
}

std::optional<TLinError> ClientQueues::read(TClientHandle client, TLinRcvMsg* message) {
    std::lock_guard lock(m_mutex);
    Queue* queue = find(client);
    if (!queue) {
        TLinError refusal = LinErrOk;
        queue = open(client, &refusal);
        if (!queue) {
            return std::nullopt;
        }
    }
    switch (ring::take(queue->memory, message)) {
    case ring::Taken::Message:
        return LinErrOk;
    case ring::Taken::Empty:
        return readEmpty(client, *queue, message);
    case ring::Taken::Busy:
        return std::nullopt;
    case ring::Taken::Corrupt:
        break;
    }
    m_queues[client].reset();
    m_refused[client] = true;
    return std::nullopt;
}

// Nothing waits. The wake-up is re-armed (emptied first when the manager used
// it), so the next message makes the wait descriptor readable again.
std::optional<TLinError> ClientQueues::readEmpty(TClientHandle client, Queue& queue,
                                                 TLinRcvMsg* message) {
    if (ring::isClosed(queue.memory)) {
        m_queues[client].reset(); // the client is gone: the socket says so
        return std::nullopt;
    }
    const std::optional<TLinError> alive = m_link.managerAlive();
    if (alive == LinErrServiceUnavailable) {
        return alive;
    }
    // Without a snapshot (an older kernel, a refused mapping) only the connection tells
    // whether the manager is there. The wake-up is armed all the same: a reader waiting on
    // the descriptor must never sleep with messages waiting.
    if (!alive && hungUp(queue.connection)) {
        return std::nullopt; // the socket says what happened
    }
    if (!ring::isArmed(queue.memory)) {
        if (drainWakeUp(queue.wakeUp) == Drained::Ended) {
            // No wake-up comes any more: a waiter would spin or sleep for good.
            m_queues[client].reset();
            m_refused[client] = true;
            return std::nullopt;
        }
        if (!ring::armIfEmpty(queue.memory) &&
            ring::take(queue.memory, message) == ring::Taken::Message) {
            return LinErrOk;
        }
    }
    return LinErrQueueEmpty;
}

std::optional<uint32_t> ClientQueues::waiting(TClientHandle client) {
    std::lock_guard lock(m_mutex);
    const Queue* queue = find(client);
    if (!queue) {
        return std::nullopt;
    }
    return ring::count(queue->memory);
}

TLinError ClientQueues::waitDescriptor(TClientHandle client, int32_t* descriptor) {
    std::lock_guard lock(m_mutex);
    Queue* queue = find(client);
    TLinError refusal = LinErrOk;
    if (!queue && !(queue = open(client, &refusal))) {
        return refusal;
    }
    if (queue->waitSet < 0) {
        queue->waitSet = makeWaitSet(queue->wakeUp, queue->connection);
        if (queue->waitSet < 0) {
            return LinErrIllegalParameter;
        }
    }
    *descriptor = queue->waitSet;
    return LinErrOk;
}

void ClientQueues::forget(TClientHandle client) {
    std::lock_guard lock(m_mutex);
    find(client);
    m_queues[client].reset();
    m_refused[client] = false;
}

ClientQueues& clientQueues() {
    static ClientQueues queues(managerLink());
    return queues;
}

} // namespace vorn
