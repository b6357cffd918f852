/*
 * Builds the benchmarks' workload: a manager configuration, a set of clients of this process kept
 * in a file-local vector, and one unchanged monitor poll. useClients grows or shrinks that vector,
 * and unchangedPoll then queries every client in it, so calling useClients first sets how many
 * client queries the poll makes.
 */
#include "MonitorPoll.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace vorn::bench {
namespace {

std::vector<TClientHandle> g_clients;

} // namespace

// Eight sections of two channels each make the sixteen hardware handles that useClients and
// unchangedPoll address as 1 to 16.
std::string sixteenChannelConfig() {
    std::string config;
    for (int device = 1; device <= 8; ++device) {
        config += "[device]\ntype = 1\ndevice-number = " + std::to_string(device) +
                  "\nchannels = 2\n\n";
    }
    return config;
}

size_t useClients(size_t count) {
    // Clients are removed from the back, so the oldest ones stay.
    while (g_clients.size() > count) {
        LIN_UnregisterClient(g_clients.back());
        g_clients.pop_back();
    }
    while (g_clients.size() < count) {
        TClientHandle client = 0;
        const std::string name = "bench " + std::to_string(g_clients.size());
        if (LIN_RegisterClient(name.c_str(), 0, &client) != LinErrOk) {
            // A failed registration ends the growth early, so the returned size can be smaller
            // than count.
            break;
        }
        // Spreads clients round-robin over hardware 1 to 16: index 15 goes to 16, index 16 back to
        // 1.
        LIN_ConnectClient(client, static_cast<THwHandle>(g_clients.size() % 16 + 1));
        g_clients.push_back(client);
    }
    return g_clients.size();
}

int unchangedPoll() {
    int calls = 0;
    TLinVersion version{};
    LIN_GetVersion(&version);
    ++calls;
    uint8_t buffer[512];
    // Every handle from 1 to 255 is asked, registered or not; the loop counts one call each.
    for (unsigned h = 1; h <= 255; ++h, ++calls) {
        LIN_GetClientParam(static_cast<TClientHandle>(h), ClientParamConnectedHardware, buffer,
                           sizeof buffer);
    }
    for (unsigned h = 1; h <= 255; ++h, ++calls) {
        LIN_GetHardwareParam(static_cast<THwHandle>(h), HwParamConnectedClients, buffer, 256);
    }
    for (THwHandle hw = 1; hw <= 16; ++hw, calls += 3) {
        TLinStatusRecord status{};
        TLinTargetTime time = 0;
        LIN_GetStatus(hw, &status);
        LIN_GetTargetTime(hw, &time);
        LIN_GetHardwareParam(hw, HwParamBitRate, buffer, 4);
    }
    for (TClientHandle client : g_clients) {
        TLinTargetTime time = 0;
        LIN_GetClientParam(client, ClientParamTransmittedMessages, buffer, 4);
        LIN_GetClientParam(client, ClientParamReceivedMessages, buffer, 4);
        LIN_GetClientParam(client, ClientParamStatusFrames, buffer, 4);
        LIN_GetTargetTime(1, &time);
        calls += 4;
    }
    // Keeps the compiler from dropping queries whose only output is buffer.
    benchmark::DoNotOptimize(buffer);
    return calls;
}

} // namespace vorn::bench
