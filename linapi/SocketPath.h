#pragma once

#include <string>

namespace vorn {

// Where the manager listens: $VORN_MANAGER_SOCKET, else
// $XDG_RUNTIME_DIR/vorn-manager.sock, else /tmp/vorn-manager-<uid>.sock.
std::string managerSocketPath();

} // namespace vorn
