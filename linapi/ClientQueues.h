// The receive queues of this process's clients, read from the manager's shared
// rings (linapi/ReceiveRing.h): a LIN_Read of a waiting message costs no system
// call, and each queue has a descriptor an application can wait on. A client
// whose queue cannot be had (another process's client, a forwarded socket, an
// older manager) is read over the socket as before.
#pragma once

#include "linapi/ManagerLink.h"
#include "linapi/VornApi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

class ClientQueues {
public:
    explicit ClientQueues(SocketManagerLink& link);
    ~ClientQueues();
    ClientQueues(const ClientQueues&) = delete;
    ClientQueues& operator=(const ClientQueues&) = delete;

    // LIN_Read from the ring: the outcome, or nullopt when the caller asks the socket.
    std::optional<TLinError> read(TClientHandle client, TLinRcvMsg* message);
    // The messages waiting in the client's ring, when this process has it.
    std::optional<uint32_t> waiting(TClientHandle client);
    // A descriptor that becomes readable when messages wait or the manager went away.
    TLinError waitDescriptor(TClientHandle client, int32_t* descriptor);
    // The client is gone: its ring is unmapped, its descriptors closed.
    void forget(TClientHandle client);

private:
    struct Queue;
    Queue* find(TClientHandle client);
    Queue* open(TClientHandle client, TLinError* refusal);
    std::optional<TLinError> readEmpty(TClientHandle client, Queue& queue, TLinRcvMsg* message);
    void dropAll();

    SocketManagerLink& m_link;
    std::mutex m_mutex;
    uint64_t m_generation = 0;
    std::array<std::unique_ptr<Queue>, 256> m_queues;
    std::array<bool, 256> m_refused{}; // by the manager on this connection: ask the socket
};

// The queues every API function uses.
ClientQueues& clientQueues();

} // namespace vorn
