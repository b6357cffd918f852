// vorn-manager: the LIN device manager service.
#include "linapi/SocketPath.h"
#include "manager/HardwareConfig.h"
#include "manager/ManagerServer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void printUsage() {
    std::printf("Usage: vorn-manager [--socket PATH] [--config FILE]\n"
                "\n"
                "Serves the LIN API on a Unix socket (default: $VORN_MANAGER_SOCKET,\n"
                "else $XDG_RUNTIME_DIR/vorn-manager.sock, else /tmp/vorn-manager-<uid>.sock)\n"
                "with simulated hardware from FILE or two built-in devices of two channels.\n"
                "Stops on SIGTERM or SIGINT.\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string socketPath = vorn::managerSocketPath();
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage();
            return 0;
        }
        if ((arg == "--socket" || arg == "--config") && i + 1 < argc) {
            (arg == "--socket" ? socketPath : configPath) = argv[++i];
            continue;
        }
        std::fprintf(stderr, "vorn-manager: unknown or incomplete option \"%s\"\n", arg.c_str());
        printUsage();
        return 2;
    }

    std::vector<vorn::DeviceConfig> hardware;
    try {
        hardware =
            configPath.empty() ? vorn::defaultHardware() : vorn::loadHardwareConfig(configPath);
    } catch (const vorn::ConfigError& e) {
        std::fprintf(stderr, "vorn-manager: %s\n", e.what());
        return 2;
    }

    vorn::ManagerServer server(socketPath, hardware);
    if (!server.listen()) {
        return 1;
    }
    return server.run();
}
