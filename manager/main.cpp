// vorn-manager: the LIN device manager service.
#include "linapi/SocketPath.h"
#include "manager/HardwareConfig.h"
#include "manager/ManagerServer.h"
#include "manager/SystemdNotify.h"
#include "utils/ProgramVersion.h"

#include <cstdio>
#include <getopt.h>
#include <grp.h>
#include <optional>
#include <string>

namespace {

constexpr const char* kSystemGroup = "vorn";

const char* const kUsage =
    "Usage: vorn-manager [--socket PATH] [--config FILE] [--system] [--group NAME]\n"
    "                    [--max-user-connections N] [--max-process-connections N]\n"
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
    "  --max-user-connections N     connections one user may hold at a time (default 512)\n"
    "  --max-process-connections N  connections one process may hold at a time (default 64)\n"
    "  -h, --help      show this help and exit\n"
    "  -v, --version   show the program's version and exit\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE. Exit status: 0 after a\n"
    "signal, 1 when the socket cannot be served, 2 on a usage or configuration error.\n";

struct ManagerOptions {
    bool showHelp = false;
    bool showVersion = false;
    bool system = false;
    std::string socketPath;
    std::string configPath;
    std::string group;
    size_t connectionsPerUser = vorn::ConnectionLimits::kDefaultPerUser;
    size_t connectionsPerProcess = vorn::ConnectionLimits::kDefaultPerProcess;
};

// A count of 1 to 1000000, or nothing.
std::optional<size_t> parseCount(const std::string& text) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const size_t value = std::stoul(text);
    if (value < 1 || value > 1'000'000) {
        return std::nullopt;
    }
    return value;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "vorn-manager: %s\nTry 'vorn-manager --help' for more information.\n",
                 message.c_str());
    return 2;
}

// GNU-style parsing; a usage error is reported here and gives exit code 2.
std::optional<ManagerOptions> parseOptions(int argc, char** argv, int* exitCode) {
    enum { kSocket = 256, kConfig, kSystem, kGroup, kUserConnections, kProcessConnections };
    static const option options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {"socket", required_argument, nullptr, kSocket},
        {"config", required_argument, nullptr, kConfig},
        {"system", no_argument, nullptr, kSystem},
        {"group", required_argument, nullptr, kGroup},
        {"max-user-connections", required_argument, nullptr, kUserConnections},
        {"max-process-connections", required_argument, nullptr, kProcessConnections},
        {nullptr, 0, nullptr, 0},
    };
    const auto nameOf = [](int id) {
        for (const option& o : options) {
            if (o.name && o.val == id) {
                return std::string("--") + o.name;
            }
        }
        return std::string("-") + static_cast<char>(id);
    };
    ManagerOptions result;
    opterr = 0;
    for (int id; (id = getopt_long(argc, argv, "+:hv", options, nullptr)) != -1;) {
        const std::string value = optarg ? optarg : "";
        switch (id) {
        case 'h':
            result.showHelp = true;
            break;
        case 'v':
            result.showVersion = true;
            break;
        case kSystem:
            result.system = true;
            break;
        case kSocket:
        case kConfig:
        case kGroup:
            if (value.empty()) {
                *exitCode = usageError(nameOf(id) + " needs a non-empty value");
                return std::nullopt;
            }
            (id == kSocket   ? result.socketPath
             : id == kConfig ? result.configPath
                             : result.group) = value;
            break;
        case kUserConnections:
        case kProcessConnections: {
            const std::optional<size_t> count = parseCount(value);
            if (!count) {
                *exitCode = usageError(nameOf(id) + " needs a number from 1 to 1000000, not \"" +
                                       value + "\"");
                return std::nullopt;
            }
            (id == kUserConnections ? result.connectionsPerUser : result.connectionsPerProcess) =
                *count;
            break;
        }
        case ':':
            *exitCode = usageError(nameOf(optopt) + " needs a value");
            return std::nullopt;
        default: {
            const std::string given =
                optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
            *exitCode = usageError("unknown option \"" + given.substr(0, given.find('=')) + "\"");
            return std::nullopt;
        }
        }
    }
    if (optind < argc) {
        *exitCode = usageError(std::string("unexpected argument \"") + argv[optind] + "\"");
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
    if (options->showHelp) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options->showVersion) {
        std::fputs(ProgramVersionText("vorn-manager").c_str(), stdout);
        return 0;
    }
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
    std::optional<gid_t> accessGroup;
    if (!options->group.empty()) {
        const group* entry = ::getgrnam(options->group.c_str());
        if (!entry) {
            return usageError("there is no group \"" + options->group + "\"");
        }
        accessGroup = entry->gr_gid;
    }

    std::vector<vorn::DeviceConfig> hardware;
    try {
        hardware = options->configPath.empty() ? vorn::defaultHardware()
                                               : vorn::loadHardwareConfig(options->configPath);
    } catch (const vorn::ConfigError& e) {
        std::fprintf(stderr, "vorn-manager: %s\n", e.what());
        return 2;
    }

    vorn::ManagerServer server(options->socketPath, hardware);
    if (accessGroup) {
        server.setAccessGroup(*accessGroup);
    }
    server.setConnectionLimits(options->connectionsPerUser, options->connectionsPerProcess);
    if (!server.listen()) {
        return 1;
    }
    vorn::notifyServiceManager("READY=1\nSTATUS=Serving " + options->socketPath);
    const int result = server.run();
    vorn::notifyServiceManager("STOPPING=1");
    return result;
}
