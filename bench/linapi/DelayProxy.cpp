// A socket that forwards to the manager's as an SSH forward does (bytes, no
// descriptors) and adds a delay in each direction: try the monitor or
// vorn-client against a "remote" manager on one machine.
//
//   vorn_delay_proxy LISTEN_SOCKET MANAGER_SOCKET [DELAY_MS]
//   VORN_MANAGER_SOCKET=LISTEN_SOCKET build/bin/vorn-status-display
#include "SocketRelay.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s LISTEN_SOCKET MANAGER_SOCKET [DELAY_MS]\n", argv[0]);
        return 2;
    }
    const int delayMs = argc == 4 ? std::atoi(argv[3]) : 5;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // the relay's thread inherits the mask
    vorn::test::SocketRelay relay(argv[1], argv[2], std::chrono::milliseconds(delayMs));
    if (!relay.ok()) {
        std::fprintf(stderr, "cannot listen on %s\n", argv[1]);
        return 1;
    }
    int signal = 0;
    sigwait(&stop, &signal);
    std::printf("%llu requests relayed\n", static_cast<unsigned long long>(relay.requests()));
    return 0;
}
