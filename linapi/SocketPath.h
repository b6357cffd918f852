#pragma once

#include <string>

namespace vorn {

// The socket of the system-wide manager (vorn-manager --system), shared by the members of
// its group.
inline constexpr const char* kSystemManagerFolder = "/run/vorn-manager";
inline constexpr const char* kSystemManagerSocketPath = "/run/vorn-manager/vorn-manager.sock";

// Where this user's manager listens: $VORN_MANAGER_SOCKET, else
// $XDG_RUNTIME_DIR/vorn-manager.sock, else /tmp/vorn-manager-<uid>.sock.
std::string userManagerSocketPath();

// Where clients find the manager: the user's socket, unless it does not exist (and no
// VORN_MANAGER_SOCKET names it) while the system-wide manager's socket does.
std::string managerSocketPath();

} // namespace vorn
