// Preloaded into canplayer where the kernel has no CAN sockets (this machine, most CI
// containers): a CAN_RAW socket becomes a datagram socket nobody reads, every interface name
// gets an index, and each frame canplayer sends is written as one line to
// $CAN_STAND_IN_OUT: "IFINDEX CANID DLC DATA" in hex. canplayer itself, its parser and its
// timing run unchanged; only the kernel below it is stood in for.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/can.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

int g_canSocket = -1;

template <typename F> F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// lin1 -> 1, can0 -> 1, vcan7 -> 8: a positive index per name, as the kernel would give.
int indexOf(const char* name) {
    const char* digits = name + std::strlen(name);
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') {
        --digits;
    }
    return std::atoi(digits) + (std::strncmp(name, "lin", 3) == 0 ? 0 : 1);
}

} // namespace

extern "C" {

int socket(int domain, int type, int protocol) {
    if (domain == PF_CAN) {
        g_canSocket = real<int (*)(int, int, int)>("socket")(AF_UNIX, SOCK_DGRAM, 0);
        return g_canSocket;
    }
    return real<int (*)(int, int, int)>("socket")(domain, type, protocol);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    if (fd >= 0 && fd == g_canSocket) {
        return 0;
    }
    return real<int (*)(int, int, int, const void*, socklen_t)>("setsockopt")(fd, level, name,
                                                                               value, length);
}

int bind(int fd, const struct sockaddr* address, socklen_t length) {
    if (fd >= 0 && fd == g_canSocket) {
        return 0;
    }
    return real<int (*)(int, const struct sockaddr*, socklen_t)>("bind")(fd, address, length);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (fd >= 0 && fd == g_canSocket && request == SIOCGIFINDEX) {
        auto* ifr = static_cast<struct ifreq*>(argument);
        ifr->ifr_ifindex = indexOf(ifr->ifr_name);
        return 0;
    }
    return real<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, argument);
}

ssize_t sendto(int fd, const void* buffer, size_t length, int flags,
               const struct sockaddr* address, socklen_t addressLength) {
    if (fd < 0 || fd != g_canSocket) {
        return real<ssize_t (*)(int, const void*, size_t, int, const struct sockaddr*, socklen_t)>(
            "sendto")(fd, buffer, length, flags, address, addressLength);
    }
    if (length != sizeof(struct can_frame) || !address) {
        errno = EINVAL;
        return -1;
    }
    struct can_frame frame;
    std::memcpy(&frame, buffer, sizeof frame);
    const auto* can = reinterpret_cast<const struct sockaddr_can*>(address);
    FILE* out = std::fopen(std::getenv("CAN_STAND_IN_OUT"), "a");
    if (!out) {
        return -1;
    }
    std::fprintf(out, "%d %08X %u", can->can_ifindex, frame.can_id, unsigned(frame.can_dlc));
    for (int i = 0; i < frame.can_dlc && i < CAN_MAX_DLEN; ++i) {
        std::fprintf(out, " %02X", frame.data[i]);
    }
    std::fprintf(out, "\n");
    std::fclose(out);
    return ssize_t(length);
}

} // extern "C"
