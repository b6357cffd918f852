// Who may talk to the manager: the peer's credentials as the kernel reports them for a
// connected Unix socket, and the rule that admits them.
#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

namespace vorn {

struct PeerCredentials {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups of the peer process
    pid_t pid = 0;
};

// The credentials of the process at the other end of a connected Unix socket (SO_PEERCRED and
// SO_PEERGROUPS); nothing when the kernel does not tell.
std::optional<PeerCredentials> readPeerCredentials(int fd);

// The same user as the manager, root, or - when the manager serves a group - a process whose
// primary or supplementary groups include it.
bool isPeerAllowed(const PeerCredentials& peer, uid_t ownUid, std::optional<gid_t> accessGroup);

} // namespace vorn
