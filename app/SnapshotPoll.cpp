#include "app/SnapshotPoll.h"

#include "linapi/VornApi.h"

#include <algorithm>
#include <chrono>
#include <cmath>

TSnapshotPoll::TSnapshotPoll(QObject* parent) : QObject(parent) {
    m_thread = std::thread(&TSnapshotPoll::Run, this);
}

TSnapshotPoll::~TSnapshotPoll() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool TSnapshotPoll::Request() {
    {
        std::lock_guard lock(m_mutex);
        if (m_busy || m_requested)
            return false;
        m_requested = true;
    }
    m_wake.notify_all();
    return true;
}

bool TSnapshotPoll::Busy() const {
    std::lock_guard lock(m_mutex);
    return m_busy || m_requested;
}

void TSnapshotPoll::PollHere() {
    Step();
}

int TSnapshotPoll::RoundTripMs() const {
    std::lock_guard lock(m_mutex);
    return m_roundTripMs < 0 ? -1 : int(std::lround(m_roundTripMs));
}

uint32_t TSnapshotPoll::CallTimeoutMs() const {
    const int roundTrip = RoundTripMs();
    std::lock_guard lock(m_mutex);
    if (roundTrip < 0)
        return std::max(kFirstTimeoutMs, m_timedOutMs);
    return std::clamp<uint32_t>(std::max(uint32_t(4 * roundTrip) + kMinTimeoutMs, m_timedOutMs),
                                kMinTimeoutMs, kMaxTimeoutMs);
}

void TSnapshotPoll::Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping)
            return;
        m_requested = false;
        m_busy = true;
        lock.unlock();
        Step();
        lock.lock();
        m_busy = false;
        QMetaObject::invokeMethod(this, [this] { emit Polled(); }, Qt::QueuedConnection);
    }
}

// LIN_GetVersion checks the manager (connecting when needed) and fetches a copy where copies
// are used. Right after a connect it is answered over the socket: the hardware list then
// fetches the connection's first copy, so the drawing that follows has one.
void TSnapshotPoll::Step() {
    const auto start = std::chrono::steady_clock::now();
    const uint32_t timeout = CallTimeoutMs();
    LIN_SetCallTimeout(timeout);
    TLinVersion version{};
    TLinError result = LIN_GetVersion(&version);
    // A copy fetch that timed out leaves the last copy to answer from: it is as old as the wait.
    uint32_t silence = 0;
    if (result == LinErrOk && LIN_GetServiceSilence(&silence) == LinErrOk && silence >= timeout)
        result = LinErrServiceTimeout;
    if (result == LinErrServiceTimeout) {
        // The link may have become slower than the timeout allows: the next one waits longer,
        // until it is answered again.
        std::lock_guard lock(m_mutex);
        m_timedOutMs = std::min(kMaxTimeoutMs, 2 * timeout);
    }
    if (result != LinErrOk)
        return;
    THwHandle hardware[64];
    int32_t count = 0;
    LIN_GetAvailableHardware(hardware, 64, &count);
    Measured(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count()));
}

// Smoothed as TCP does: one slow answer moves it a quarter of the way.
void TSnapshotPoll::Measured(int elapsedMs) {
    std::lock_guard lock(m_mutex);
    m_roundTripMs = m_roundTripMs < 0 ? elapsedMs : 0.75 * m_roundTripMs + 0.25 * elapsedMs;
    m_timedOutMs = 0;
}
