// A wake-up the manager hands to a peer: a pipe whose read end goes to the peer
// and whose write end only the manager holds. The peer may change its own open
// file (clear O_NONBLOCK, never read, shrink the pipe), but never the manager's:
// the write end stays non-blocking, and a full pipe means a wake-up is pending.
#pragma once

namespace vorn {

class WakeUpPipe {
public:
    WakeUpPipe() = default;
    ~WakeUpPipe();
    WakeUpPipe(WakeUpPipe&& other) noexcept;
    WakeUpPipe& operator=(WakeUpPipe&& other) noexcept;
    WakeUpPipe(const WakeUpPipe&) = delete;
    WakeUpPipe& operator=(const WakeUpPipe&) = delete;

    // A fresh pipe in place of the one there was (whose reader then sees it end);
    // returns the read end, the caller's to pass and close, or -1 when the
    // system gives no pipe now. readable: it starts with a wake-up pending.
    int renew(bool readable);
    // The manager's end, -1 while there is none.
    int writeEnd() const { return m_writeEnd; }
    // One byte in; a full pipe is already readable, so a refused write loses nothing.
    void wake() const;
    void close();

    static constexpr unsigned char kWakeByte = 1;

private:
    int m_writeEnd = -1;
};

} // namespace vorn
