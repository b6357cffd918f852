#include "manager/PortWatcher.h"

#include "manager/LinRegistry.h"
#include "manager/SerialBackend.h"
#include "manager/SocketCanBackend.h"

namespace vorn {

PortWatcher::PortWatcher(LinRegistry& registry, FdWatchers& watchers, LogFunction log,
                         Opener opener)
    : m_registry(registry), m_watchers(watchers), m_log(std::move(log)), m_open(std::move(opener)) {
    if (!m_open) {
        m_open = [&watchers](const DeviceConfig& device, std::string* error) {
            return openBackend(device, watchers, error);
        };
    }
}

std::unique_ptr<ChannelBackend> PortWatcher::openBackend(const DeviceConfig& device,
                                                         FdWatchers& watchers,
                                                         std::string* error) {
    switch (device.backend) {
    case BackendKind::Serial:
        return SerialBackend::open(device.port, uint64_t(device.latencyMs) * 1000, watchers, error);
    case BackendKind::SocketCan:
        return SocketCanBackend::open(device.port, watchers, error);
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
    std::unique_ptr<ChannelBackend> backend = m_open(device.config, &problem);
    if (backend) {
        const TLinError result = m_registry.plugDevice(device.config, nowUs, std::move(backend));
        if (result == LinErrOk) {
            device.state = State::Plugged;
            device.lastProblem.clear();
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
}

void PortWatcher::checkPlugged(Watched& device, uint64_t nowUs) {
    const ChannelBackend* backend = m_registry.deviceBackend(device.config.deviceNumber);
    if (!backend || backend->kind() == LinBackendSimulated) {
        device.state = State::Released; // unplugged by a control request
        m_log(describe(device) + " was unplugged by request; not reopened");
        return;
    }
    if (backend->present()) {
        return;
    }
    m_registry.unplugDevice(device.config.deviceNumber);
    device.state = State::Waiting;
    device.nextTryUs = nowUs + kRetryUs;
    device.lastProblem = "gone";
    m_log(describe(device) + " is gone; unplugged until it comes back");
}

} // namespace vorn
