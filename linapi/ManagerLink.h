// The one path by which every API call reaches the manager. The C functions
// only build requests and read answers through this interface, so another
// source (for example a shared-memory snapshot answering the read-only
// queries) can stand in without any caller changing.
#pragma once

#include "linapi/Protocol.h"
#include "linapi/VornApi.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn {

class ManagerLink {
public:
    virtual ~ManagerLink() = default;
    // Sends one request and waits for its answer. Returns the manager's result
    // code, with the data that follows it in *answer; LinErrServiceUnavailable
    // when the manager cannot be reached, LinErrProtocol for an answer that
    // makes no sense.
    virtual TLinError call(wire::Op op, const std::vector<uint8_t>& request,
                           std::vector<uint8_t>* answer) = 0;
};

// One persistent Unix-socket connection per process, opened on first use and
// again after it broke (a restarted manager). Calls from several threads are
// serialised: one request, one answer.
class SocketManagerLink : public ManagerLink {
public:
    SocketManagerLink() = default;
    ~SocketManagerLink() override;
    SocketManagerLink(const SocketManagerLink&) = delete;
    SocketManagerLink& operator=(const SocketManagerLink&) = delete;

    TLinError call(wire::Op op, const std::vector<uint8_t>& request,
                   std::vector<uint8_t>* answer) override;

private:
    enum class Exchange { Ok, PeerGone, Failed, Malformed };

    bool connectToManager();
    void closeConnection();
    Exchange exchange(uint16_t op, const std::vector<uint8_t>& message,
                      std::vector<uint8_t>* answer);
    bool sendAll(const std::vector<uint8_t>& message, bool* peerGone);

    std::mutex m_mutex;
    int m_fd = -1;
    pid_t m_pid = 0;
};

// The link every API function uses.
ManagerLink& managerLink();

} // namespace vorn
