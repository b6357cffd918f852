// Test support: a manager that says whatever the test wants. It listens on a
// Unix socket and answers each request with the bytes a responder returns for
// it (a whole message, a message cut short, anything); no bytes close the
// connection. Used to show what the library and vorn-client do with answers a
// real manager never sends. An attacher may give descriptors to go with an
// answer's first byte, as the manager's descriptor answers carry them.
#pragma once

#include <atomic>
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

    // The descriptors to send with the answer to op, owned by the fake from then
    // on (closed once sent); none for most answers.
    using Attacher = std::function<std::vector<int>(uint16_t op)>;

    // Serves path (replacing a stale socket) until destroyed.
    FakeManager(std::string path, Responder responder, Attacher attacher = {});
    ~FakeManager();
    FakeManager(const FakeManager&) = delete;
    FakeManager& operator=(const FakeManager&) = delete;

    bool listening() const { return m_listenFd >= 0; }
    // Connections accepted so far.
    int accepted() const { return m_accepted.load(); }
    // Closes the current connection and returns once it is closed.
    void dropConnection();

    // A well-formed answer: header, the result, then data.
    static std::vector<uint8_t> answer(uint16_t op, uint32_t result,
                                       const std::vector<uint8_t>& data = {});

private:
    void serve();
    void closeConnection();
    bool answerRequests();
    bool sendAnswer(uint16_t op, const std::vector<uint8_t>& bytes);

    std::string m_path;
    Responder m_responder;
    Attacher m_attacher;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    int m_connection = -1;
    std::atomic<int> m_accepted{0};
    std::vector<uint8_t> m_input;
    std::mutex m_mutex;
    std::condition_variable m_dropped;
    bool m_dropRequested = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vorn::test
