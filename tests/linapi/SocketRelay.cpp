/*
 * Relays bytes between clients that connect to its own Unix socket and a target socket, on a
 * background thread, and counts the complete requests that go towards the target, by operation.
 * The constructor binds and listens, then starts `run`; the destructor wakes `run` through the
 * eventfd, joins it and closes everything. Each pass of `run` polls for readable sockets until the
 * earliest pending chunk is due, then accepts a client, reads, sends the due chunks and drops
 * closed pairs. Only the atomic counters are shared with other threads.
 */
#include "SocketRelay.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vorn::test {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the buffer, so the zeroed last byte always ends the path,
    // even when a long path is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// One direction of one connection: what was read and is due to be written.
struct Direction {
    int from = -1;
    // `up` reads the client and writes upstream, and `down` does the reverse, so a pair's two
    // directions share the same two descriptors.
    int to = -1;
    struct Chunk {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
        // Bytes already written, so that a partial send resumes at this offset.
        size_t sent = 0;
    };
    std::deque<Chunk> pending;
    bool counts = false; // towards the manager: count the requests
    wire::MessageAssembler requests{true};
};

struct Pair {
    Direction up;
    Direction down;
    bool closed = false;
};

} // namespace

SocketRelay::SocketRelay(std::string listenPath, std::string targetPath,
                         std::chrono::microseconds delayPerDirection)
    : m_listenPath(std::move(listenPath)), m_targetPath(std::move(targetPath)),
      m_delay(delayPerDirection) {
    ::unlink(m_listenPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(m_listenPath);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        // The listening descriptor stays -1, so `ok()` is false and no thread is started.
        return;
    }
    m_listenFd = fd;
    // `run` stops once the destructor writes to this descriptor.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread(&SocketRelay::run, this);
}

SocketRelay::~SocketRelay() {
    if (m_thread.joinable()) {
        // An eventfd takes only an 8-byte value.
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    for (int fd : {m_listenFd, m_wakeFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::unlink(m_listenPath.c_str());
}

void SocketRelay::run() {
    std::list<Pair> pairs;
    while (true) {
        // Entries 0 and 1 are fixed, then each pair adds two entries (up, then down) in list
        // order, which the read loop relies on.
        std::vector<pollfd> watched{{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        auto next = Clock::time_point::max();
        for (Pair& pair : pairs) {
            for (Direction* d : {&pair.up, &pair.down}) {
                watched.push_back({d->from, POLLIN, 0});
                if (!d->pending.empty()) {
                    next = std::min(next, d->pending.front().due);
                }
            }
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            // Rounds up so that poll does not wake just before the due time and spin; for example,
            // 2.3 ms left gives 3 ms, and an overdue chunk gives 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeout = static_cast<int>(std::max<int64_t>(0, wait.count()));
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (watched[0].revents) {
            break;
        }
        // The accepted client is counted even when the target refuses it, and it is then closed.
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++m_connections;
            }
            const int upstream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un target = addressOf(m_targetPath);
            if (client >= 0 && upstream >= 0 &&
                ::connect(upstream, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
                Pair& pair = pairs.emplace_back();
                pair.up.from = pair.down.to = client;
                pair.up.to = pair.down.from = upstream;
                pair.up.counts = true;
            } else {
                for (int fd : {client, upstream}) {
                    if (fd >= 0) {
                        ::close(fd);
                    }
                }
            }
        }
        // A pair accepted in this pass has no poll entry, so the bound check and the descriptor
        // check give it no events until the next pass.
        size_t index = 2;
        for (Pair& pair : pairs) {
            for (Direction* d : {&pair.up, &pair.down}) {
                const short events = index < watched.size() && watched[index].fd == d->from
                                         ? watched[index].revents
                                         : 0;
                ++index;
                // Hang-ups and errors are read too, so that `recv` reports them and the pair is
                // closed.
                if (!(events & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                uint8_t buffer[65536];
                const ssize_t n = ::recv(d->from, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    pair.closed = true;
                    continue;
                }
                if (n < 0) {
                    continue;
                }
                // Every chunk is due at its read time plus the delay, and each direction is FIFO,
                // so byte order is kept.
                d->pending.push_back({Clock::now() + m_delay, {buffer, buffer + n}, 0});
                if (d->counts) {
                    d->requests.append(buffer, static_cast<size_t>(n));
                    wire::Message message;
                    // A read may complete several requests, or none when a request spans reads.
                    while (d->requests.next(&message) == wire::MessageAssembler::Status::Ready) {
                        ++m_total;
                        ++m_byOp[message.op & 0xFF];
                    }
                }
            }
        }
        const auto now = Clock::now();
        for (Pair& pair : pairs) {
            for (Direction* d : {&pair.up, &pair.down}) {
                while (!pair.closed && !d->pending.empty() && d->pending.front().due <= now) {
                    auto& chunk = d->pending.front();
                    const ssize_t n = ::send(d->to, chunk.bytes.data() + chunk.sent,
                                             chunk.bytes.size() - chunk.sent,
                                             MSG_NOSIGNAL | MSG_DONTWAIT);
                    // On EAGAIN the chunk stays at the front for a later pass.
                    if (n < 0 && errno != EAGAIN && errno != EINTR) {
                        pair.closed = true;
                    }
                    if (n <= 0) {
                        break;
                    }
                    chunk.sent += static_cast<size_t>(n);
                    if (chunk.sent == chunk.bytes.size()) {
                        d->pending.pop_front();
                    }
                }
            }
        }
        // Closing `up`'s two descriptors closes the whole pair, and its pending chunks are
        // dropped.
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (it->closed) {
                ::close(it->up.from);
                ::close(it->up.to);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Once the loop stops, the remaining connections are closed.
    for (Pair& pair : pairs) {
        ::close(pair.up.from);
        ::close(pair.up.to);
    }
}

} // namespace vorn::test
