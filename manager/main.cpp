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

constexpr const char* kSystemGroup = "vorn";

const char* const kUsage =
    "Usage: vorn-manager [--socket PATH] [--config FILE] [--system] [--group NAME]\n"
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
};

int usageError(const std::string& message) {
    std::fputs(vorn::usageErrorText("vorn-manager", message).c_str(), stderr);
    return vorn::kUsageErrorExit;
}

std::optional<ManagerOptions> parseOptions(int argc, char** argv, int* exitCode) {
    enum { kHelp, kVersion, kSocket, kConfig, kSystem, kGroup };
    static const vorn::OptionSpec options[] = {
        {kHelp, "help", 'h', false},       {kVersion, "version", 'v', false},
        {kSocket, "socket", 0, true},      {kConfig, "config", 0, true},
        {kSystem, "system", 0, false},     {kGroup, "group", 0, true},
    };
    ManagerOptions result;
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
        default:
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
        vorn::writeLogLine(vorn::LogLevel::Error, e.what());
        return 2;
    }

    vorn::ManagerServer server(options->socketPath, hardware);
    if (accessGroup) {
        server.setAccessGroup(*accessGroup);
    }
    if (!server.listen()) {
        return 1;
    }
    vorn::notifyServiceManager("READY=1\nSTATUS=Serving " + options->socketPath);
    const int result = server.run();
    vorn::notifyServiceManager("STOPPING=1");
    return result;
}
