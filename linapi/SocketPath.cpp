#include "linapi/SocketPath.h"

#include <cstdlib>
#include <unistd.h>

namespace vorn {

std::string managerSocketPath() {
    if (const char* explicitPath = std::getenv("VORN_MANAGER_SOCKET");
        explicitPath && *explicitPath) {
        return explicitPath;
    }
    if (const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR"); runtimeDir && *runtimeDir) {
        return std::string(runtimeDir) + "/vorn-manager.sock";
    }
    return "/tmp/vorn-manager-" + std::to_string(getuid()) + ".sock";
}

} // namespace vorn
