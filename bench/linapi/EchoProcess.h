// The raw cost a LIN API call is compared with: a process that answers every request on
// its end of a Unix stream socket pair, as the manager answers on its socket.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace vorn::bench {

class EchoProcess {
public:
    EchoProcess(size_t requestSize, size_t answerSize);
    ~EchoProcess();
    EchoProcess(const EchoProcess&) = delete;
    EchoProcess& operator=(const EchoProcess&) = delete;

    bool ok() const { return m_pid > 0; }
    // Sends a request and takes its answer; false when the echo went away.
    bool roundTrip();

private:
    size_t m_requestSize;
    size_t m_answerSize;
    int m_fd = -1;
    pid_t m_pid = -1;
};

} // namespace vorn::bench
