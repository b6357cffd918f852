// The wire's scenarios: what a bench engineer does to a UART channel in the
// first minutes (answers ending in 0x00, a break in the middle of a frame, an
// adapter that stalls, a stream of written frames, the standard's lengths and
// wake-up, a port that comes back as something else), each with what the
// channel must do. Scenarios that need no wire run on a simulated channel too.
#pragma once

#include "LinNodeProcess.h"
#include "ManagerFixture.h"
#include "OwnClient.h"

#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// What a scenario works with: a master client, a watcher with status frames,
// and the node on the wire (none on a simulated channel).
struct WireBench {
    static constexpr THwHandle kHw = 1;
    ManagerFixture& lin;
    LinNodeProcess* node;
    TOwnClient& master;
    TOwnClient& watcher;

    // Everything the watcher has read, in order: frames and errors.
    struct Seen {
        std::vector<TLinRcvMsg> frames;
        std::vector<uint16_t> errors;
    };
    Seen drain() const;
    // Reads until `done` holds for what was read, or a generous deadline passed.
    Seen readUntil(const std::function<bool(const Seen&)>& done) const;
    // Turns the channel into a slave whose response table answers 0x30 with 0F
    // (enhanced checksum 0x00).
    void becomeSlaveAnswering0x30();
};

struct WireScenario {
    const char* name;
    bool simulatedToo;
    std::vector<std::string> nodeArguments;
    int latencyMs; // the channel's latency-ms
    void (*run)(WireBench& bench);
};

extern const std::vector<WireScenario> kWireScenarios;

} // namespace vorn::test
