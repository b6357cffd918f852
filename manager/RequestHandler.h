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

    RequestOutcome handle(const wire::Message& request, ConnectionId from, uint64_t nowUs);

private:
    LinRegistry& m_registry;
};

} // namespace vorn
