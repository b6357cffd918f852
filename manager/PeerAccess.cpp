/*
 * Reads a connected Unix socket peer's uid, gid, pid and supplementary groups from the kernel,
 * then admits it. The uid rule is checked first; failing that, the peer must hold the optional
 * access group as its primary group or as a supplementary group.
 */
#include "manager/PeerAccess.h"
#include "manager/ManagerServer.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace vorn {

std::optional<PeerCredentials> readPeerCredentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    PeerCredentials peer{credentials.uid, credentials.gid, {}, credentials.pid};
    // The groups as they were when the peer connected; grows once if the first guess is short.
    peer.groups.resize(32);
    // Two tries: when 32 slots are too few, the kernel fails with ERANGE and sets length to the
    // size it needs. The buffer grows to that plus one slot and the call is repeated once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        length = static_cast<socklen_t>(peer.groups.size() * sizeof(gid_t));
        if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, peer.groups.data(), &length) == 0) {
            peer.groups.resize(length / sizeof(gid_t));
            return peer;
        }
        if (errno != ERANGE) {
            break;
        }
        peer.groups.resize(length / sizeof(gid_t) + 1);
    }
    peer.groups.clear(); // only the primary group counts then
    return peer;
}

bool isPeerAllowed(const PeerCredentials& peer, uid_t ownUid, std::optional<gid_t> accessGroup) {
    if (isPeerAllowed(peer.uid, ownUid)) {
        return true;
    }
    if (!accessGroup) {
        return false;
    }
    return peer.gid == *accessGroup ||
           std::find(peer.groups.begin(), peer.groups.end(), *accessGroup) != peer.groups.end();
}

} // namespace vorn
