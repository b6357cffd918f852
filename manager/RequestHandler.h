// Turns one request message into one answer, acting on the registry.
#pragma once

#include "linapi/Protocol.h"
#include "manager/LinRegistry.h"

#include <optional>
#include <vector>

namespace vorn {

struct RequestOutcome {
    // The answer to send, or nothing when the request was malformed and the
    // connection must be closed.
    std::optional<std::vector<uint8_t>> answer;
    // Another connection to close after answering (its last client was removed).
    std::optional<ConnectionId> closeConnection;
};

// The version LIN_GetVersion reports.
TLinVersion managerVersion();

class RequestHandler {
public:
    explicit RequestHandler(LinRegistry& registry) : m_registry(registry) {}

    // A client belongs to the connection that registered it: only that one
    // acts as the client (connect, initialize, filter, write, schedule, read);
    // for any other the handle is unknown (5). What the monitor does to
    // others' clients - remove, reset, reset the hardware through one, switch
    // status frames - any admitted peer may do, and the log says who did.
    RequestOutcome handle(const wire::Message& request, const Requester& from, uint64_t nowUs);

private:
    LinRegistry& m_registry;
};

} // namespace vorn
