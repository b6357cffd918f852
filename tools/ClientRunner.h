// vorn-client acting as a LIN application: registers, connects, initializes,
// sends on a schedule and reports what arrives until it is removed, the
// manager stops, every channel it uses is unplugged, the duration ends or a
// signal asks it to stop. Each of these ends has its exit status.
#pragma once

#include "tools/ChannelPlan.h"
#include "tools/ClientOptions.h"
#include "tools/ClientWindow.h"
#include "tools/TrafficLog.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace vorn {

class ClientRunner {
public:
    // Exit statuses beyond 0 (success), 1 (a request failed) and 2 (usage).
    static constexpr int kExitManagerLost = 3;
    static constexpr int kExitRemoved = 4;
    static constexpr int kExitUnplugged = 5;

    ClientRunner(const ClientOptions& options, const std::atomic<bool>& stopRequested)
        : m_options(options), m_stop(stopRequested) {}

    ~ClientRunner();
    // The process exit code.
    int run();

private:
    bool setUp();
    bool openRecord();
    bool startRecordClocks();
    bool writeRecord(bool all);
    bool loadReplay();
    bool mapReplay(const std::vector<LogEntry>& entries);
    bool loadPlan();
    // Sends the replayed frames that are due; false when the manager or the client is gone.
    bool replayDue(double elapsedSeconds);
    bool startReplayClock(double elapsedSeconds);
    double replayDueAt(size_t index) const;
    void measureReplayFrames();
    // True once every frame was sent and the channels' send queues ran empty.
    bool replayDone();
    void startSending();
    bool sendDue(double elapsedSeconds);
    bool requestDue(uint64_t due);
    bool drainReceived();
    void countLostFrames();
    void printMessage(const TLinRcvMsg& msg) const;
    void printRates(double seconds);
    int runLoop(const sigset_t& waitMask);
    // How long to sleep in microseconds; -1: until a message or a signal comes.
    int64_t sleepMicroseconds(double elapsed, double nextReport) const;
    // True when the receive queue's descriptor woke it.
    bool sleepUntilDue(int64_t timeoutUs, const sigset_t& waitMask) const;
    int finish(int code);
    bool survives(TLinError result);
    bool dropUnpluggedChannels();
    int reportEnding();

    const ClientOptions& m_options;
    const std::atomic<bool>& m_stop;
    TClientHandle m_client = 0;
    bool m_useWrites = false;
    uint64_t m_sent = 0; // frames due so far, sent or dropped
    double m_lastSendAt = -1; // seconds into the run of the last batch
    uint32_t m_receivedThisSecond = 0;
    uint32_t m_sentThisSecond = 0;
    // Frames taken from the receive queue (status messages not counted), the
    // part of them read before the manager's received counter last started
    // again from 0, that counter's last value, and the frames found lost.
    uint64_t m_framesRead = 0;
    uint64_t m_framesReadBefore = 0;
    uint32_t m_lastReceivedCount = 0;
    uint64_t m_framesLost = 0;
    uint64_t m_framesLostBefore = 0;
    enum class Ending { None, ManagerLost, Removed, Unplugged };
    Ending m_ending = Ending::None;
    bool m_failed = false; // a recording could not be written, or a replay not sent
    std::vector<THwHandle> m_channels; // connected and still plugged
    bool m_lastSecondQuiet = false;
    int m_waitDescriptor = -1; // readable when messages wait (the library's)
    std::unique_ptr<ClientWindow> m_window;

    struct FileCloser {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, FileCloser> m_recordFile;
    std::unique_ptr<TrafficLogWriter> m_record;

    struct ReplayFrame {
        uint64_t timeUs; // the frame's end, from the first frame's end
        THwHandle hw;
        TLinMsg frame;
        uint64_t busUs = 0; // its time on the bus at the channel's bit rate
    };
    std::vector<ReplayFrame> m_replay;
    size_t m_replayed = 0; // frames of m_replay sent
    std::vector<uint8_t> m_freeSendQueue; // per connected channel, before the replay
    // The replay's clock: seconds into the run at which the first frame went on the bus
    // (negative until it did), and when the first frame was written.
    double m_replayOrigin = -1;
    double m_firstWrittenAt = -1;
    uint32_t m_transmittedBefore = 0;
    double m_replayRetryAt = 0; // after a full send queue

    ChannelPlan m_plan; // filter, schedule and responses from files, applied to each channel
};

} // namespace vorn
