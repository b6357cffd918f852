// vorn-manager: the LIN device manager service.
#include "linapi/SocketPath.h"
#include "manager/HardwareConfig.h"
#include "manager/LogWriter.h"
#include "manager/ManagerServer.h"
#include "manager/SystemdNotify.h"
#include "utils/OptionScanner.h"
#include "utils/ProgramVersion.h"

#include <cstdio>
#include <grp.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// The group that --system opens the socket to when no --group is given.
constexpr const char* kSystemGroup = "vorn";

const char* const kUsage =
    "Usage: vorn-manager [--socket PATH] [--config FILE] [--system] [--group NAME]\n"
    "                    [--max-user-connections N] [--max-process-connections N]\n"
    "                    [--no-snapshot]\n"
    "\n"
    "Serves the LIN API on a Unix socket with simulated hardware from FILE, or two built-in\n"
    "devices of two channels each. Stops on SIGTERM or SIGINT.\n"
    "\n"
    "  --socket PATH   the socket to serve (default: $VORN_MANAGER_SOCKET, else\n"
    "                  $XDG_RUNTIME_DIR/vorn-manager.sock, else /tmp/vorn-manager-<uid>.sock)\n"
    "  --config FILE   the hardware configuration file\n"
    "  --system        serve the whole machine: socket /run/vorn-manager/vorn-manager.sock,\n"
    "                  open to root and the members of the group \"vorn\"\n"
    "  --group NAME    also serve the members of group NAME (socket mode 0660)\n"
    "  --max-user-connections N     descriptors one user may make the manager hold: a\n"
    "                               connection, its change event, its shared receive\n"
    "                               queues (two each) (default 512)\n"
    "  --max-process-connections N  the same for one process (default 64)\n"
    "  --no-snapshot   share no snapshot mapping: libraries fetch a copy of it over the\n"
    "                  socket, as on a kernel before 5.1 (for comparing and testing)\n"
    "  -h, --help      show this help and exit\n"
    "  -v, --version   show the program's version and exit\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE. Exit status: 0 after a\n"
    "signal, 1 when the socket cannot be served, 2 on a usage or configuration error.\n";

// Parsed command line; the connection limits start at the ConnectionLimits defaults and change
// only when a valid count is given.
struct ManagerOptions {
    bool showHelp = false;
    bool showVersion = false;
    bool system = false;
    bool snapshot = true;
    std::string socketPath;
    std::string configPath;
    std::string group;
    size_t connectionsPerUser = vorn::ConnectionLimits::kDefaultPerUser;
    size_t connectionsPerProcess = vorn::ConnectionLimits::kDefaultPerProcess;
};

// A count of 1 to 1000000, or nothing.
std::optional<size_t> parseCount(const std::string& text) {
    // At most seven digits keeps stoul from throwing or overflowing, and the range check does the
    // rest: "0000012" gives 12, while "9999999" passes the digit check and is refused, as are "0",
    // "+5" and "".
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const size_t value = std::stoul(text);
    if (value < 1 || value > 1'000'000) {
        return std::nullopt;
    }
    return value;
}

// Prints the shared usage-error text to stderr and returns the usage exit status, which the caller
// passes on.
int usageError(const std::string& message) {
    std::fputs(vorn::usageErrorText("vorn-manager", message).c_str(), stderr);
    return vorn::kUsageErrorExit;
}

// On an unknown option or a bad value, returns nothing with *exitCode set by usageError; help and
// version are only recorded here, and main acts on them.
std::optional<ManagerOptions> parseOptions(int argc, char** argv, int* exitCode) {
    // In table order: the ids index the table.
    enum { kHelp, kVersion, kSocket, kConfig, kSystem, kGroup, kUserConnections,
           kProcessConnections, kNoSnapshot };
    static const vorn::OptionRule options[] = {
        {kHelp, "help", 'h', false},
        {kVersion, "version", 'v', false},
        {kSocket, "socket", 0, true},
        {kConfig, "config", 0, true},
        {kSystem, "system", 0, false},
        {kGroup, "group", 0, true},
        {kUserConnections, "max-user-connections", 0, true},
        {kProcessConnections, "max-process-connections", 0, true},
        {kNoSnapshot, "no-snapshot", 0, false},
    };
    ManagerOptions result;
    // Stores one option's effect in result; a repeated option overwrites the earlier value,
    // because each call assigns the field again.
    const auto apply = [&](int id, const std::string& value, std::string* error) {
        switch (id) {
        case kHelp:
            result.showHelp = true;
            return true;
        case kVersion:
            result.showVersion = true;
            return true;
        case kSystem:
            result.system = true;
            return true;
        case kNoSnapshot:
            result.snapshot = false;
            return true;
        case kUserConnections:
        case kProcessConnections: {
            const std::optional<size_t> count = parseCount(value);
            if (!count) {
                *error = vorn::usage::invalidValue(vorn::optionDisplayName(options[id]), value,
                                                   "a number from 1 to 1000000");
                return false;
            }
            (id == kUserConnections ? result.connectionsPerUser : result.connectionsPerProcess) =
                *count;
            return true;
        }
        default:
            // Only --socket, --config and --group reach here; an empty value such as --config= is
            // refused rather than silently meaning the default.
            if (value.empty()) {
                *error = vorn::usage::invalidValue(vorn::optionDisplayName(options[id]), value,
                                                   id == kGroup ? "a group name" : "a path");
                return false;
            }
            (id == kSocket   ? result.socketPath
             : id == kConfig ? result.configPath
                             : result.group) = value;
            return true;
        }
    };
    std::string error;
    // argv[0] is skipped: only the arguments after the program name are scanned.
    if (!vorn::scanOptions(options, std::vector<std::string>(argv + 1, argv + argc), apply,
                           &error)) {
        *exitCode = usageError(error);
        return std::nullopt;
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    std::optional<ManagerOptions> options = parseOptions(argc, argv, &exitCode);
    if (!options) {
        return exitCode;
    }
    // Help wins over version, and both return before any group lookup, config loading or socket
    // work.
    if (options->showHelp) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options->showVersion) {
        std::fputs(ProgramVersionText("vorn-manager").c_str(), stdout);
        return 0;
    }
    // --system only fills in what was not given, so an explicit --socket or --group still takes
    // effect.
    if (options->system) {
        if (options->socketPath.empty()) {
            options->socketPath = vorn::kSystemManagerSocketPath;
        }
        if (options->group.empty()) {
            options->group = kSystemGroup;
        }
    }
    if (options->socketPath.empty()) {
        options->socketPath = vorn::userManagerSocketPath();
    }
    // getgrnam gives null for an unknown name, which is reported as a usage error before any
    // hardware or socket is set up.
    std::optional<gid_t> accessGroup;
    if (!options->group.empty()) {
        const group* entry = ::getgrnam(options->group.c_str());
        if (!entry) {
            return usageError("there is no group \"" + options->group + "\"");
        }
        accessGroup = entry->gr_gid;
    }

    std::vector<vorn::DeviceConfig> hardware;
    // A ConfigError is logged and exits with 2, the configuration-error status in the usage text;
    // without --config the built-in hardware is used.
    try {
        hardware = options->configPath.empty() ? vorn::defaultHardware()
                                               : vorn::loadHardwareConfig(options->configPath);
    } catch (const vorn::ConfigError& e) {
        vorn::writeLogLine(vorn::LogLevel::Error, e.what());
        return 2;
    }

    vorn::ManagerServer server(options->socketPath, hardware);
    if (accessGroup) {
        server.setAccessGroup(*accessGroup);
    }
    server.setConnectionLimits(options->connectionsPerUser, options->connectionsPerProcess);
    // With --no-snapshot the server shares no snapshot mapping, and libraries fetch a copy over
    // the socket instead.
    if (!options->snapshot) {
        server.withoutSnapshot();
    }
    // A socket that cannot be served exits with 1, before the service manager is told the program
    // is ready.
    if (!server.listen()) {
        return 1;
    }
    // READY=1 is sent only once listen() has succeeded, so a service manager waiting on readiness
    // finds the socket already served; outside such a service nothing is sent.
    vorn::notifyServiceManager("READY=1\nSTATUS=Serving " + options->socketPath);
    // The exit status comes from run(); STOPPING=1 is sent after run() returns and before main
    // exits.
    const int result = server.run();
    vorn::notifyServiceManager("STOPPING=1");
    return result;
}
