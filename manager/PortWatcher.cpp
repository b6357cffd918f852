#include "manager/PortWatcher.h"

#include "manager/LinRegistry.h"
#include "manager/LinCanBackend.h"
#include "manager/SerialBackend.h"
#include "manager/SllinBackend.h"
#include "manager/MonotonicClock.h"

#include <filesystem>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vorn {
namespace {

// The folder whose entries tell when `path` appears: its own folder, or the
// nearest one above that exists (udev removes /dev/serial/by-id with the last
// adapter).
std::string nearestExistingFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        if (folder == folder.parent_path()) {
            return {};
        }
        folder = folder.parent_path();
    }
    return folder.string();
}

} // namespace

PortWatcher::PortWatcher(LinRegistry& registry, FdWatchers& watchers, LogFunction log,
                         Opener opener)
    : m_registry(registry), m_watchers(watchers), m_log(std::move(log)), m_open(std::move(opener)) {
    if (!m_open) {
        m_open = [&watchers](const DeviceConfig& device, std::string* error) {
            return openBackend(device, watchers, error);
        };
    }
}

PortWatcher::~PortWatcher() {
    if (m_pathEvents >= 0) {
        m_watchers.unwatch(m_pathEvents);
        ::close(m_pathEvents);
    }
}

std::unique_ptr<ChannelBackend> PortWatcher::openBackend(const DeviceConfig& device,
                                                         FdWatchers& watchers,
                                                         std::string* error) {
    switch (device.backend) {
    case BackendKind::Serial:
        return SerialBackend::open(device.port, uint64_t(device.latencyMs) * 1000, watchers, error);
    case BackendKind::LinCan:
        return LinCanBackend::open(device.port, watchers, error);
    case BackendKind::Sllin:
        return SllinBackend::open(device.port, watchers, error);
    case BackendKind::Simulated:
        break;
    }
    *error = "not a real device";
    return nullptr;
}

std::string PortWatcher::describe(const Watched& device) const {
    return "device " + std::to_string(device.config.deviceNumber) + " (" +
           (device.config.backend == BackendKind::Serial ? "serial port " : "interface ") +
           device.config.port + ")";
}

void PortWatcher::add(const DeviceConfig& device, uint64_t nowUs) {
    if (!device.note.empty()) {
        m_log("device " + std::to_string(device.deviceNumber) + ": " + device.note);
    }
    m_devices.push_back({device, State::Waiting, 0, {}});
    tryToPlug(m_devices.back(), nowUs);
}

void PortWatcher::poll(uint64_t nowUs) {
    for (Watched& device : m_devices) {
        if (device.state == State::Plugged) {
            checkPlugged(device, nowUs);
        } else if (device.state == State::Waiting && nowUs >= device.nextTryUs) {
            tryToPlug(device, nowUs);
        }
    }
}

// A port that cannot be opened (missing, busy, no permission) leaves the
// device unplugged; the reason is logged when it first appears or changes.
void PortWatcher::tryToPlug(Watched& device, uint64_t nowUs) {
    device.nextTryUs = nowUs + kRetryUs;
    std::string problem;
    std::unique_ptr<ChannelBackend> backend;
    if (sameKindAsBefore(device, &problem)) {
        backend = m_open(device.config, &problem);
    }
    if (backend) {
        if (const auto* serial = dynamic_cast<const SerialBackend*>(backend.get())) {
            device.kind = serial->portKind();
        }
        const TLinError result = m_registry.plugDevice(device.config, nowUs, std::move(backend));
        if (result == LinErrOk) {
            device.state = State::Plugged;
            device.lastProblem.clear();
            device.noticesLogged = 0;
            m_log(describe(device) + " opened and plugged");
            return;
        }
        problem = result == LinErrDeviceExists ? "its device number is in use" : "it cannot be plugged";
    }
    if (problem != device.lastProblem) {
        m_log(describe(device) + " cannot be opened: " + problem +
              "; unplugged until it can, tried every second");
        device.lastProblem = problem;
    }
    watchPath(device);
}

// A path that led to a serial port once may lead elsewhere after a hang-up:
// another adapter's tty, a device that is no terminal.
bool PortWatcher::sameKindAsBefore(const Watched& device, std::string* problem) const {
    if (device.config.backend != BackendKind::Serial || !device.kind) {
        return true;
    }
    PortKind kind;
    if (!SerialPort::kindOf(device.config.port, &kind, problem)) {
        return false;
    }
    if (!kind.sameKindAs(*device.kind)) {
        *problem = "it is not the same kind of device as before";
        return false;
    }
    return true;
}

// Only a serial port has a path; a watch that cannot be set leaves the
// one-second retry, which runs in any case.
void PortWatcher::watchPath(const Watched& device) {
    if (device.config.backend != BackendKind::Serial) {
        return;
    }
    if (m_pathEvents < 0) {
        m_pathEvents = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_pathEvents < 0) {
            return;
        }
        if (!m_watchers.watch(m_pathEvents, EPOLLIN, [this](uint32_t) { onPathEvent(); })) {
            ::close(m_pathEvents);
            m_pathEvents = -1;
            return;
        }
    }
    const std::string folder = nearestExistingFolder(device.config.port);
    if (!folder.empty()) {
        // The same folder twice is one watch; it ends by itself when the folder goes.
        ::inotify_add_watch(m_pathEvents, folder.c_str(),
                            IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR);
    }
}

// Something appeared or changed next to a port we wait for: every waiting
// serial device is tried now (an attempt is one open), and watched again
// where its path has grown closer.
void PortWatcher::onPathEvent() {
    alignas(inotify_event) char buffer[4096];
    while (::read(m_pathEvents, buffer, sizeof buffer) > 0) {
    }
    const uint64_t nowUs = monotonicMicroseconds();
    for (Watched& device : m_devices) {
        if (device.state == State::Waiting && device.config.backend == BackendKind::Serial) {
            tryToPlug(device, nowUs);
        }
    }
}

void PortWatcher::checkPlugged(Watched& device, uint64_t nowUs) {
    const ChannelBackend* backend = m_registry.deviceBackend(device.config.deviceNumber);
    if (!backend || backend->kind() == LinBackendSimulated) {
        device.state = State::Released; // unplugged by a control request
        m_log(describe(device) + " was unplugged by request; not reopened");
        return;
    }
    const auto& notices = backend->notices();
    for (; device.noticesLogged < notices.size(); ++device.noticesLogged) {
        m_log(describe(device) + ": " + notices[device.noticesLogged]);
    }
    if (backend->present()) {
        return;
    }
    m_registry.unplugDevice(device.config.deviceNumber);
    device.state = State::Waiting;
    device.nextTryUs = nowUs + kRetryUs;
    device.lastProblem = "gone";
    m_log(describe(device) + " is gone; unplugged until it comes back");
    watchPath(device);
}

} // namespace vorn
