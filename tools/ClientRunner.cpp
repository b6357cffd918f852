#include "tools/ClientRunner.h"

#include "linapi/PrintableText.h"
#include "manager/LinFrame.h"
#include "tools/LinErrorText.h"
#include "utils/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <cstring>
#include <ctime>
#include <thread>

namespace vorn {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr int64_t kFirstFramePollUs = 500;
constexpr double kFirstFrameTimeoutSeconds = 10;
constexpr double kQueueFullRetrySeconds = 0.001;
// How late the manager may count a frame after its end (its tick, a busy machine).
constexpr double kDeliveryDelaySeconds = 0.025;
// A recording is a text file; this is about ten hours of a busy bus.
constexpr size_t kMaxReplayBytes = size_t(64) << 20;

uint64_t wallMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}
// Frames written at a rate go out in batches at most this often.
constexpr double kWriteBatchSeconds = 0.01;

TLinMsg frameFor(uint8_t id, uint64_t sequence) {
    TLinMsg msg{};
    msg.FrameId = id;
    msg.Length = 8;
    for (int i = 0; i < 8; ++i) {
        msg.Data[i] = static_cast<uint8_t>(sequence >> (8 * i));
    }
    return msg;
}

} // namespace

ClientRunner::~ClientRunner() = default;

bool ClientRunner::openRecord() {
    if (m_options.recordFile.empty()) {
        return true;
    }
    m_recordFile.reset(std::fopen(m_options.recordFile.c_str(), "w"));
    if (!m_recordFile) {
        std::fprintf(stderr, "vorn-client: cannot write %s: %s\n", m_options.recordFile.c_str(),
                     std::strerror(errno));
        return false;
    }
    m_record = std::make_unique<TrafficLogWriter>(m_recordFile.get(), m_options.recordTargetTime);
    return true;
}

// Each device counts its own target time; the wall clock read on both sides of the question
// pins it down to half a round trip.
bool ClientRunner::startRecordClocks() {
    for (const THwHandle hw : m_channels) {
        const uint64_t before = wallMicroseconds();
        TLinTargetTime target = 0;
        const TLinError result = LIN_GetTargetTime(hw, &target);
        const uint64_t after = wallMicroseconds();
        if (result != LinErrOk) {
            std::fprintf(stderr, "vorn-client: hardware %u: target time: %s\n", unsigned(hw),
                         linErrorText(result).c_str());
            return false;
        }
        m_record->setClockOffset(hw, int64_t(before + (after - before) / 2) - int64_t(target));
    }
    return true;
}

bool ClientRunner::writeRecord(bool all) {
    if (!m_record || m_failed) {
        return !m_failed;
    }
    if (!m_record->write(wallMicroseconds(), all)) {
        std::fprintf(stderr, "vorn-client: writing %s: %s\n", m_options.recordFile.c_str(),
                     std::strerror(errno));
        m_failed = true;
        return false;
    }
    return true;
}

// The whole log is read and checked before anything is sent: a bad line, or an interface
// without a connected channel, sends nothing.
bool ClientRunner::loadReplay() {
    if (m_options.replayFile.empty()) {
        return true;
    }
    std::string text;
    std::string error;
    std::vector<LogEntry> entries;
    if (!readRegularFile(m_options.replayFile, kMaxReplayBytes, &text, &error) ||
        !parseLog(text, &entries, &error)) {
        std::fprintf(stderr, "vorn-client: %s: %s\n", m_options.replayFile.c_str(), error.c_str());
        return false;
    }
    return mapReplay(entries);
}

bool ClientRunner::mapReplay(const std::vector<LogEntry>& entries) {
    const char* file = m_options.replayFile.c_str();
    uint64_t firstUs = 0;
    uint64_t lastOffsetUs = 0;
    for (const LogEntry& entry : entries) {
        if (entry.message.Type != LinMsgStandard) {
            continue; // states and errors are what the bus did, not something to send
        }
        const auto mapped =
            std::find_if(m_options.replayMap.begin(), m_options.replayMap.end(),
                         [&](const auto& item) { return item.first == entry.interface; });
        const THwHandle hw = mapped != m_options.replayMap.end() ? mapped->second
                                                                 : entry.message.HwHandle;
        if (hw == 0) {
            std::fprintf(stderr,
                         "vorn-client: %s: interface %s names no hardware handle; give it one "
                         "with --replay-map %s=HW\n",
                         file, entry.interface.c_str(), entry.interface.c_str());
            return false;
        }
        if (std::find(m_options.connect.begin(), m_options.connect.end(), hw) ==
            m_options.connect.end()) {
            std::fprintf(stderr,
                         "vorn-client: %s: interface %s is replayed on hardware %u, which is "
                         "not connected (--connect %u, or --replay-map %s=HW)\n",
                         file, entry.interface.c_str(), unsigned(hw), unsigned(hw),
                         entry.interface.c_str());
            return false;
        }
        // Spacing from the first frame; a time stamp that goes back is due with the one before.
        if (m_replay.empty()) {
            firstUs = entry.timeUs;
        }
        lastOffsetUs = std::max(lastOffsetUs, entry.timeUs > firstUs ? entry.timeUs - firstUs : 0);
        ReplayFrame frame{lastOffsetUs, hw, {}};
        frame.frame.FrameId = entry.message.FrameId;
        frame.frame.Length = entry.message.Length;
        std::memcpy(frame.frame.Data, entry.message.Data, sizeof frame.frame.Data);
        m_replay.push_back(frame);
    }
    return true;
}

bool ClientRunner::loadPlan() {
    std::string error;
    if (!m_plan.load(m_options, &error)) {
        std::fprintf(stderr, "vorn-client: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool ClientRunner::setUp() {
    if (!loadReplay() || !loadPlan() || !openRecord()) {
        return false;
    }
    uint64_t windowHandle = m_options.windowHandle;
    if (m_options.window) {
        std::string error;
        m_window = ClientWindow::open(m_options.name, &error);
        if (!m_window) {
            std::fprintf(stderr, "vorn-client: %s\n", error.c_str());
            return false;
        }
        windowHandle = m_window->id();
    }
    TLinError result = LIN_RegisterClient(m_options.name.c_str(), windowHandle, &m_client);
    if (result != LinErrOk) {
        std::fprintf(stderr, "vorn-client: cannot register \"%s\": %s\n",
                     printableText(m_options.name).c_str(), linErrorText(result).c_str());
        return false;
    }
    std::printf("client %u \"%s\" registered\n", unsigned(m_client),
                printableText(m_options.name).c_str());
    if (m_options.statusFrames) {
        LIN_SetClientParam(m_client, ClientParamStatusFrames, *m_options.statusFrames ? 1 : 0);
    }
    for (THwHandle hw : m_options.connect) {
        result = LIN_ConnectClient(m_client, hw);
        if (result == LinErrOk && m_options.mode != LinModeNone) {
            result = LIN_InitializeHardware(m_client, hw, m_options.mode, m_options.bitRate);
        }
        for (size_t i = 0; result == LinErrOk && i < m_options.responses.size(); ++i) {
            result = LIN_SetResponse(m_client, hw, &m_options.responses[i]);
        }
        if (result == LinErrOk) {
            result = m_plan.apply(m_client, hw);
        }
        if (result != LinErrOk) {
            std::fprintf(stderr, "vorn-client: hardware %u: %s\n", unsigned(hw),
                         linErrorText(result).c_str());
            return false;
        }
        m_channels.push_back(hw);
    }
    std::fflush(stdout);
    return !m_record || startRecordClocks();
}

// A master sends through a schedule on each channel; a slave (or a master
// whose schedule was refused) writes frames itself at the rate.
void ClientRunner::startSending() {
    if (m_options.sendRateHz <= 0) {
        return;
    }
    if (m_options.mode != LinModeMaster) {
        m_useWrites = true;
        return;
    }
    TLinScheduleEntry slot{};
    slot.Frame = frameFor(m_options.frameId, m_client);
    slot.DelayMs = static_cast<uint32_t>(1000.0 / m_options.sendRateHz);
    if (m_options.request) {
        slot.Kind = LinSlotRequest;
        slot.Frame.Length = 0;
    }
    for (THwHandle hw : m_options.connect) {
        if (LIN_SetScheduleEx(m_client, hw, &slot, 1) != LinErrOk) {
            m_useWrites = true;
        }
    }
}

// The frames due since the last call go out together: a batch per channel and
// request, so a high rate costs the manager one request per wake-up of this
// loop, not one per frame. A full send queue drops the rest of the batch, as
// it would each frame written alone.
bool ClientRunner::sendDue(double elapsedSeconds) {
    if (!m_useWrites) {
        return true;
    }
    const auto due = static_cast<uint64_t>(elapsedSeconds * m_options.sendRateHz);
    if (due <= m_sent) {
        return true;
    }
    m_lastSendAt = elapsedSeconds;
    if (m_options.request) {
        return requestDue(due);
    }
    // After a stall only the newest frames a batch can carry go out; the rest count as dropped.
    const uint64_t count = std::min<uint64_t>(due - m_sent, LIN_MAX_WRITE_FRAMES);
    m_sent = due;
    std::vector<TLinMsg> batch;
    for (uint64_t i = 0; i < count; ++i) {
        batch.push_back(frameFor(m_options.frameId, due - count + 1 + i));
    }
    for (const THwHandle hw : std::vector<THwHandle>(m_channels)) {
        uint16_t written = 0;
        const TLinError result = LIN_WriteFrames(m_client, hw, batch.data(),
                                                 static_cast<uint16_t>(batch.size()), &written);
        m_sentThisSecond += written;
        if (result != LinErrOk && result != LinErrTransmitQueueFull && !survives(result)) {
            return false;
        }
    }
    return true;
}

bool ClientRunner::requestDue(uint64_t due) {
    while (m_sent < due) {
        ++m_sent;
        for (const THwHandle hw : std::vector<THwHandle>(m_channels)) {
            const TLinError result = LIN_RequestFrame(m_client, hw, m_options.frameId, 0);
            if (result == LinErrOk) {
                ++m_sentThisSecond;
            } else if (!survives(result)) {
                return false;
            }
        }
    }
    return true;
}

// What an error means for a running client: the manager gone, the client
// removed, or one of its channels unplugged (it goes on with the others).
// A manager that did not answer in time is only slow: the client goes on.
bool ClientRunner::survives(TLinError result) {
    if (result == LinErrServiceUnavailable) {
        m_ending = Ending::ManagerLost;
        return false;
    }
    if (result != LinErrBadHandle) {
        return true;
    }
    char name[49] = {};
    const TLinError own = LIN_GetClientParam(m_client, ClientParamName, name, sizeof name);
    if (own == LinErrBadHandle || own == LinErrServiceUnavailable) {
        m_ending = own == LinErrBadHandle ? Ending::Removed : Ending::ManagerLost;
        return false;
    }
    return dropUnpluggedChannels();
}

// A master's schedule runs in the manager, so an unplugged channel is looked
// for each second as well, not only when a write fails.
bool ClientRunner::dropUnpluggedChannels() {
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        TLinStatusRecord status{};
        const TLinError result = LIN_GetStatus(*it, &status);
        if (result == LinErrServiceUnavailable) {
            m_ending = Ending::ManagerLost;
            return false;
        }
        if (result != LinErrBadHandle) {
            ++it;
            continue;
        }
        std::printf("client %u \"%s\": hardware %u was unplugged; no longer using it\n",
                    unsigned(m_client), printableText(m_options.name).c_str(), unsigned(*it));
        it = m_channels.erase(it);
    }
    if (m_channels.empty() && !m_options.connect.empty()) {
        m_ending = Ending::Unplugged;
        return false;
    }
    return true;
}

void ClientRunner::printMessage(const TLinRcvMsg& msg) const {
    if (msg.Type == LinMsgBusState) {
        std::printf("client %u: hardware %u bus state %u at %" PRIu64 " us\n", unsigned(m_client),
                    unsigned(msg.HwHandle), unsigned(msg.BusState), msg.TimeStamp);
        return;
    }
    if (msg.Type == LinMsgError) {
        std::printf("client %u: hardware %u %s on frame 0x%02X, bus state %u at %" PRIu64 " us\n",
                    unsigned(m_client), unsigned(msg.HwHandle), busErrorText(msg.ErrorCode).c_str(),
                    unsigned(msg.FrameId), unsigned(msg.BusState), msg.TimeStamp);
        return;
    }
    std::printf("client %u: hardware %u frame 0x%02X [%u]", unsigned(m_client),
                unsigned(msg.HwHandle), unsigned(msg.FrameId), unsigned(msg.Length));
    if (const std::string signals = m_plan.describe(msg); !signals.empty()) {
        std::printf(" %s", printableText(signals).c_str()); // names come from a file
    } else {
        for (int i = 0; i < msg.Length && i < 8; ++i) {
            std::printf(" %02X", unsigned(msg.Data[i]));
        }
    }
    std::printf(" at %" PRIu64 " us\n", msg.TimeStamp);
}

bool ClientRunner::drainReceived() {
    TLinRcvMsg msg{};
    while (true) {
        const TLinError result = LIN_Read(m_client, &msg);
        if (result == LinErrQueueEmpty) {
            return true;
        }
        if (result != LinErrOk) {
            return survives(result);
        }
        ++m_receivedThisSecond;
        if (msg.Type == LinMsgStandard) {
            ++m_framesRead;
        }
        if (m_options.printFrames) {
            printMessage(msg);
        }
        if (m_record) {
            m_record->add(msg);
        }
    }
}

// A log stamps each frame's end: a frame is written its own time on the bus before its end is
// due, so frames of different lengths and channels keep their spacing.
double ClientRunner::replayDueAt(size_t index) const {
    if (m_options.replayRateHz > 0) {
        return m_replayOrigin + double(index) / m_options.replayRateHz;
    }
    const ReplayFrame& f = m_replay[index];
    return m_replayOrigin + (double(m_replay[0].busUs) + double(f.timeUs) - double(f.busUs)) / 1e6;
}

void ClientRunner::measureReplayFrames() {
    std::map<THwHandle, int32_t> bitRates;
    for (ReplayFrame& f : m_replay) {
        if (!bitRates.contains(f.hw)) {
            int32_t bitRate = 0;
            LIN_GetHardwareParam(f.hw, HwParamBitRate, &bitRate, sizeof bitRate);
            bitRates[f.hw] = bitRate;
        }
        const int32_t bitRate = bitRates[f.hw];
        f.busUs = bitRate > 0 && bitRate <= 0xFFFF ? lin::maxFrameUs(f.frame.Length, uint16_t(bitRate)) : 0;
    }
}

// The clock starts when the first frame went on the bus, not when it was handed over: a
// channel just plugged or initialized may hold it for a while, and frames written meanwhile
// would go out at once. A frame counted as transmitted within its own time on the bus and the
// manager's delivery delay went out when written; one held longer started a frame's time
// before it was counted.
bool ClientRunner::startReplayClock(double elapsedSeconds) {
    uint32_t transmitted = 0;
    const TLinError result = LIN_GetClientParam(m_client, ClientParamTransmittedMessages,
                                                &transmitted, sizeof transmitted);
    if (result != LinErrOk) {
        return survives(result);
    }
    if (transmitted != m_transmittedBefore) {
        const double frameSeconds = double(m_replay[0].busUs) / 1e6;
        const bool prompt = elapsedSeconds - m_firstWrittenAt <= frameSeconds + kDeliveryDelaySeconds;
        m_replayOrigin = prompt ? m_firstWrittenAt : elapsedSeconds - frameSeconds;
        return true;
    }
    if (elapsedSeconds - m_firstWrittenAt > kFirstFrameTimeoutSeconds) {
        std::fprintf(stderr,
                     "vorn-client: replay: hardware %u sent nothing in %.0f s (a replay sends as "
                     "master: --master)\n",
                     unsigned(m_replay[0].hw), kFirstFrameTimeoutSeconds);
        m_failed = true;
        return false;
    }
    return true;
}

bool ClientRunner::replayDue(double elapsedSeconds) {
    if (m_freeSendQueue.empty()) {
        for (THwHandle hw : m_options.connect) {
            TLinStatusRecord status{};
            LIN_GetStatus(hw, &status);
            m_freeSendQueue.push_back(status.FreeSendQueue);
        }
    }
    if (m_replayed > 0 && m_replayOrigin < 0) {
        return startReplayClock(elapsedSeconds);
    }
    if (elapsedSeconds < m_replayRetryAt) {
        return true;
    }
    if (m_replayed == 0 && !m_replay.empty()) {
        measureReplayFrames();
        LIN_GetClientParam(m_client, ClientParamTransmittedMessages, &m_transmittedBefore,
                           sizeof m_transmittedBefore);
        // Wake-ups on time: the default slack of a timer is 50 us.
        ::prctl(PR_SET_TIMERSLACK, 1UL);
    }
    while (m_replayed < m_replay.size()) {
        const ReplayFrame& next = m_replay[m_replayed];
        if (m_replayed > 0 && replayDueAt(m_replayed) > elapsedSeconds) {
            return true;
        }
        const TLinError result = LIN_Write(m_client, next.hw, &next.frame);
        if ((result == LinErrServiceUnavailable || result == LinErrBadHandle) &&
            !survives(result)) {
            return false;
        }
        if (result == LinErrTransmitQueueFull) {
            // The same frame again shortly: a replay loses nothing.
            m_replayRetryAt = elapsedSeconds + kQueueFullRetrySeconds;
            return true;
        }
        if (result != LinErrOk) {
            std::fprintf(stderr, "vorn-client: replaying frame %zu on hardware %u: %s\n",
                         m_replayed + 1, unsigned(next.hw), linErrorText(result).c_str());
        }
        if (++m_replayed == 1) {
            m_firstWrittenAt = elapsedSeconds;
            return true;
        }
    }
    return true;
}

bool ClientRunner::replayDone() {
    if (m_replayed < m_replay.size()) {
        return false;
    }
    for (size_t i = 0; i < m_options.connect.size(); ++i) {
        TLinStatusRecord status{};
        if (LIN_GetStatus(m_options.connect[i], &status) == LinErrOk &&
            status.FreeSendQueue < m_freeSendQueue[i]) {
            return false;
        }
    }
    return true;
}

// The manager counts every frame meant for the client, the ones a full receive
// queue dropped too, and the API has no other sign of them: counted less read
// less still waiting is what was lost. The counter is read first, so a frame
// that arrives meanwhile can only make the figure smaller, never count as
// lost. A reset of the client (the counter goes back) starts a new count.
void ClientRunner::countLostFrames() {
    uint32_t received = 0;
    uint32_t waiting = 0;
    if (LIN_GetClientParam(m_client, ClientParamReceivedMessages, &received, sizeof received) !=
            LinErrOk ||
        LIN_GetClientParam(m_client, ClientParamReceiveQueueCount, &waiting, sizeof waiting) !=
            LinErrOk) {
        return;
    }
    if (received < m_lastReceivedCount) {
        m_framesLostBefore += m_framesLost;
        m_framesLost = 0;
        // What was read since the reset is not known: taken as all that was
        // counted and does not wait, so nothing lost since.
        const uint64_t readSince = received - std::min(received, waiting);
        m_framesReadBefore = m_framesRead - std::min(m_framesRead, readSince);
    }
    m_lastReceivedCount = received;
    const uint64_t accounted = m_framesRead - m_framesReadBefore + waiting;
    if (received > accounted) {
        m_framesLost = std::max<uint64_t>(m_framesLost, received - accounted);
    }
}

// A line a second while the client sends or receives, and the first quiet
// second's line: an idle client then prints nothing and makes no system call.
void ClientRunner::printRates(double seconds) {
    const bool quiet = m_receivedThisSecond == 0 && m_options.sendRateHz <= 0;
    if (quiet && m_lastSecondQuiet) {
        return;
    }
    m_lastSecondQuiet = quiet;
    if (!m_options.printFrames) {
        uint32_t transmitted = 0;
        LIN_GetClientParam(m_client, ClientParamTransmittedMessages, &transmitted,
                           sizeof transmitted);
        countLostFrames();
        std::printf("client %u \"%s\": %.0f s, received %u/s, transmitted total %u",
                    unsigned(m_client), printableText(m_options.name).c_str(), seconds,
                    m_receivedThisSecond, transmitted);
        if (const uint64_t lost = m_framesLostBefore + m_framesLost; lost > 0) {
            std::printf(", %" PRIu64 " frames lost (receive queue full)", lost);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    m_receivedThisSecond = 0;
    m_sentThisSecond = 0;
}

int ClientRunner::finish(int code) {
    const bool registered = m_ending != Ending::ManagerLost && m_ending != Ending::Removed;
    // What the receive queue still holds was received too.
    if (m_record && !m_failed && registered && m_client != 0) {
        drainReceived();
    }
    if (registered && m_client != 0) {
        LIN_UnregisterClient(m_client);
    }
    writeRecord(true);
    m_record.reset();
    if (m_recordFile && std::fclose(m_recordFile.release()) != 0 && !m_failed) {
        std::fprintf(stderr, "vorn-client: writing %s: %s\n", m_options.recordFile.c_str(),
                     std::strerror(errno));
        m_failed = true;
    }
    if (m_failed && code == 0) {
        code = 1;
    }
    std::fflush(stdout);
    return code;
}

// How long the loop may sleep: until the next frame to write, the next rate line, the end of
// the run, or for ever (-1) when nothing is due.
int64_t ClientRunner::sleepMicroseconds(double elapsed, double nextReport) const {
    constexpr int64_t kPollUs = std::chrono::microseconds(kPollInterval).count();
    if (m_waitDescriptor < 0 || m_window) {
        return kPollUs; // nothing to wait on: look again shortly
    }
    double until = -1;
    const auto consider = [&](double at) { until = until < 0 ? at : std::min(until, at); };
    if (!m_options.replayFile.empty()) {
        if (m_replayed > 0 && m_replayOrigin < 0) {
            return kFirstFramePollUs; // watching for the first frame to leave
        }
        if (m_replayed == m_replay.size()) {
            return kPollUs; // waiting for the send queues to run empty
        }
        consider(std::max(m_replayed == 0 ? 0 : replayDueAt(m_replayed), m_replayRetryAt));
    }
    if (m_useWrites) {
        // Never sooner than a batch interval after the last batch: at a high rate the
        // frames due meanwhile go out together.
        consider(std::max(double(m_sent + 1) / m_options.sendRateHz,
                          m_lastSendAt + kWriteBatchSeconds));
    }
    if (!m_lastSecondQuiet || m_receivedThisSecond > 0 || m_options.sendRateHz > 0 || m_record) {
        consider(nextReport);
    }
    if (m_options.durationSeconds > 0) {
        consider(m_options.durationSeconds);
    }
    if (until < 0) {
        return -1;
    }
    return std::max<int64_t>(0, int64_t(std::ceil((until - elapsed) * 1e6)));
}

// Sleeps until a message comes, the time is up or a stop signal arrives. The
// signals are blocked except inside ppoll, so none can slip in between the
// check of the stop flag and the sleep.
bool ClientRunner::sleepUntilDue(int64_t timeoutUs, const sigset_t& waitMask) const {
    pollfd entry{m_waitDescriptor, POLLIN, 0};
    const timespec timeout{time_t(timeoutUs / 1000000), long(timeoutUs % 1000000) * 1000};
    const int ready = ::ppoll(&entry, m_waitDescriptor >= 0 ? 1 : 0,
                              timeoutUs < 0 ? nullptr : &timeout, &waitMask);
    // ppoll takes a waiting stop signal only when it sleeps: with a descriptor that is
    // ready at once every time (a manager's lie, a wake-up that ended) it would stay
    // pending for good. Letting it in here runs its handler.
    sigset_t pending;
    if (ready > 0 && ::sigpending(&pending) == 0 &&
        (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1)) {
        sigset_t blocked;
        pthread_sigmask(SIG_SETMASK, &waitMask, &blocked);
        pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    }
    return ready > 0 && (entry.revents & POLLIN) != 0;
}

int ClientRunner::run() {
    if (!setUp()) {
        return finish(1);
    }
    int32_t descriptor = -1;
    if (LIN_GetReceiveEvent(m_client, &descriptor) == LinErrOk) {
        m_waitDescriptor = descriptor;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigset_t waitMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
    const int code = runLoop(waitMask);
    pthread_sigmask(SIG_SETMASK, &waitMask, nullptr);
    return code;
}

int ClientRunner::runLoop(const sigset_t& waitMask) {
    startSending();
    const auto start = std::chrono::steady_clock::now();
    double nextReport = 1;
    bool woken = false;
    while (!m_stop.load()) {
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (m_options.durationSeconds > 0 && elapsed >= m_options.durationSeconds) {
            break;
        }
        // The window first: a monitor's Kill asks it to close before it removes the client.
        if (m_window && !m_window->processEvents()) {
            std::printf("client %u \"%s\": window closed\n", unsigned(m_client),
                        printableText(m_options.name).c_str());
            break;
        }
        const bool replaying = !m_options.replayFile.empty();
        const uint32_t receivedBefore = m_receivedThisSecond;
        if (!(replaying ? replayDue(elapsed) : sendDue(elapsed)) || !drainReceived()) {
            break;
        }
        // Woken with nothing to read: the manager has news of another kind (an unplugged
        // channel), which an idle client would otherwise never look for.
        if (woken && m_receivedThisSecond == receivedBefore && !dropUnpluggedChannels()) {
            break;
        }
        if (!writeRecord(false)) {
            break;
        }
        if (replaying && replayDone()) {
            std::printf("client %u \"%s\": replayed %zu frames\n", unsigned(m_client),
                        printableText(m_options.name).c_str(), m_replayed);
            break;
        }
        if (elapsed >= nextReport) {
            if (!dropUnpluggedChannels()) {
                break;
            }
            printRates(elapsed);
            nextReport = std::floor(elapsed) + 1;
        }
        woken = sleepUntilDue(sleepMicroseconds(elapsed, nextReport), waitMask);
    }
    return finish(reportEnding());
}

int ClientRunner::reportEnding() {
    const char* text = nullptr;
    int code = 0;
    switch (m_ending) {
    case Ending::None:
        return 0;
    case Ending::ManagerLost:
        text = "the manager stopped";
        code = kExitManagerLost;
        break;
    case Ending::Removed:
        text = "removed by the manager";
        code = kExitRemoved;
        break;
    case Ending::Unplugged:
        text = "every channel it used was unplugged";
        code = kExitUnplugged;
        break;
    }
    std::printf("client %u \"%s\": %s\n", unsigned(m_client),
                printableText(m_options.name).c_str(), text);
    return code;
}

} // namespace vorn
