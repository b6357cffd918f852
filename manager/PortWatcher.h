// Follows the devices behind real channels (serial ports, SocketCAN
// interfaces): a device is plugged while its port can be opened and works,
// and unplugged, as a control request would, when it goes away (read or write
// errors, hang-up, interface down). An unplugged device's port is tried again
// every second, so a replugged adapter comes back by itself; a serial port's
// path is watched as well (inotify on its nearest existing folder), so one
// that appears or gets its permissions is tried at once. A device someone
// unplugged by request is left alone. A serial port that comes back must be
// the same kind of device it was (a pseudo-terminal stays one, a USB adapter's
// tty stays one of its driver), and never a terminal another program works on.
#pragma once

#include "manager/ChannelBackend.h"
#include "manager/FdWatchers.h"
#include "manager/HardwareConfig.h"
#include "manager/SerialPort.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class LinRegistry;

class PortWatcher {
public:
    static constexpr uint64_t kRetryUs = 1'000'000;
    using LogFunction = std::function<void(const std::string&)>;
    // Opens a device's port: openBackend unless a test hands out backends of its own.
    using Opener =
        std::function<std::unique_ptr<ChannelBackend>(const DeviceConfig&, std::string* error)>;

    PortWatcher(LinRegistry& registry, FdWatchers& watchers, LogFunction log, Opener opener = {});
    ~PortWatcher();
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

    // Plugs the device now when its port opens; else retries from poll().
    void add(const DeviceConfig& device, uint64_t nowUs);
    // Unplugs devices whose port went away and retries the missing ones.
    void poll(uint64_t nowUs);

    // The backend for a real device's port; null with *error set when it
    // cannot be opened.
    static std::unique_ptr<ChannelBackend> openBackend(const DeviceConfig& device,
                                                       FdWatchers& watchers, std::string* error);

private:
    enum class State { Waiting, Plugged, Released };
    struct Watched {
        DeviceConfig config;
        State state = State::Waiting;
        uint64_t nextTryUs = 0;
        std::string lastProblem;
        size_t noticesLogged = 0;
        std::optional<PortKind> kind; // of the serial port when it was first plugged
    };

    void tryToPlug(Watched& device, uint64_t nowUs);
    bool sameKindAsBefore(const Watched& device, std::string* problem) const;
    void checkPlugged(Watched& device, uint64_t nowUs);
    void watchPath(const Watched& device);
    void onPathEvent();
    std::string describe(const Watched& device) const;

    LinRegistry& m_registry;
    FdWatchers& m_watchers;
    LogFunction m_log;
    Opener m_open;
    std::vector<Watched> m_devices;
    int m_pathEvents = -1; // inotify, made with the first serial device
};

} // namespace vorn
