/*
 * Picks the socket path clients use to reach the manager. The user's own path comes from the
 * environment or a per-uid name under /tmp, and the system-wide socket is used only when it alone
 * exists. An empty variable counts as unset, and a failed stat or a non-socket file counts as
 * absent.
 */
#include "linapi/SocketPath.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

bool isSocket(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

std::string userManagerSocketPath() {
    if (const char* explicitPath = std::getenv("VORN_MANAGER_SOCKET");
        explicitPath && *explicitPath) {
        return explicitPath;
    }
    if (const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR"); runtimeDir && *runtimeDir) {
        return std::string(runtimeDir) + "/vorn-manager.sock";
    }
    return "/tmp/vorn-manager-" + std::to_string(getuid()) + ".sock";
}

std::string managerSocketPath() {
    const char* explicitPath = std::getenv("VORN_MANAGER_SOCKET");
    std::string own = userManagerSocketPath();
    // An explicit VORN_MANAGER_SOCKET always wins, even if nothing listens there yet.
    if ((explicitPath && *explicitPath) || isSocket(own) || !isSocket(kSystemManagerSocketPath)) {
        return own;
    }
    return kSystemManagerSocketPath;
}

} // namespace vorn
