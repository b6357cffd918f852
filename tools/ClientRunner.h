// vorn-client acting as a LIN application: registers, connects, initializes,
// sends on a schedule and reports what arrives until it is removed, the
// manager stops, the duration ends or a signal asks it to stop.
#pragma once

#include "tools/ClientOptions.h"
#include "tools/ClientWindow.h"

#include <atomic>
#include <csignal>
#include <memory>

namespace vorn {

class ClientRunner {
public:
    ClientRunner(const ClientOptions& options, const std::atomic<bool>& stopRequested)
        : m_options(options), m_stop(stopRequested) {}

    ~ClientRunner();
    // The process exit code.
    int run();

private:
    bool setUp();
    void startSending();
    bool sendDue(double elapsedSeconds);
    bool drainReceived();
    void printMessage(const TLinRcvMsg& msg) const;
    void printRates(double seconds);
    int runLoop(const sigset_t& waitMask);
    int sleepMilliseconds(double elapsed, double nextReport) const;
    void sleepUntilDue(int timeoutMs, const sigset_t& waitMask) const;
    int finish(int code);

    const ClientOptions& m_options;
    const std::atomic<bool>& m_stop;
    TClientHandle m_client = 0;
    bool m_useWrites = false;
    uint64_t m_sent = 0;
    uint32_t m_receivedThisSecond = 0;
    uint32_t m_sentThisSecond = 0;
    bool m_gone = false; // removed by the manager, or the manager stopped
    bool m_lastSecondQuiet = false;
    int m_waitDescriptor = -1; // readable when messages wait (the library's)
    std::unique_ptr<ClientWindow> m_window;
};

} // namespace vorn
