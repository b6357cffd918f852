// Test support: a manager that says whatever the test wants. It listens on a
// Unix socket and answers each request with the bytes a responder returns for
// it (a whole message, a message cut short, anything); no bytes close the
// connection. Used to show what the library and vorn-client do with answers a
// real manager never sends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

class FakeManager {
public:
    using Responder =
        std::function<std::vector<uint8_t>(uint16_t op, const std::vector<uint8_t>& request)>;

    // Serves path (replacing a stale socket) until destroyed.
    FakeManager(std::string path, Responder responder);
    ~FakeManager();
    FakeManager(const FakeManager&) = delete;
    FakeManager& operator=(const FakeManager&) = delete;

    bool listening() const { return m_listenFd >= 0; }
    // Closes the current connection and returns once it is closed.
    void dropConnection();

    // A well-formed answer: header, the result, then data.
    static std::vector<uint8_t> answer(uint16_t op, uint32_t result,
                                       const std::vector<uint8_t>& data = {});

private:
    void serve();
    void closeConnection();
    bool answerRequests();

    std::string m_path;
    Responder m_responder;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    int m_connection = -1;
    std::vector<uint8_t> m_input;
    std::mutex m_mutex;
    std::condition_variable m_dropped;
    bool m_dropRequested = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vorn::test
