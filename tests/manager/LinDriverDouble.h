// What a scenario asks of a LIN driver's test double, whichever driver it
// stands for: the bus beyond the driver (nodes that answer, faults) and what
// the driver was told (frames sent, its responder table, its mode). Each
// double answers on the backend's descriptors as its driver does.
#pragma once

#include "manager/ChannelBackend.h"
#include "manager/FdWatchers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

class LinDriverDouble {
public:
    // A frame the driver put on the bus, as it understood it.
    struct Sent {
        uint8_t id = 0;
        bool headerOnly = false;
        bool enhanced = false;
        std::vector<uint8_t> data;
    };
    // What the driver answers a header of id with, itself.
    struct Held {
        bool enhanced = false;
        std::vector<uint8_t> data;
        bool operator==(const Held&) const = default;
    };

    virtual ~LinDriverDouble() = default;
    virtual std::string name() const = 0;
    // The backend on the double's far ends (once; the double keeps its own).
    virtual std::unique_ptr<ChannelBackend> backend(std::string* error) = 0;

    // The bus beyond the driver.
    std::array<std::optional<std::vector<uint8_t>>, 64> nodeAnswers; // another slave's answer
    std::array<bool, 64> corruptChecksum{};                          // its checksum arrives bad
    std::array<bool, 64> badFraming{}; // its response comes with bytes that form no frame
    // Another master sends the header of id (the channel is a slave).
    virtual void headerFromBus(uint8_t id) = 0;
    // The interface goes away: its descriptor ends.
    virtual void unplug() = 0;

    // What the driver was told.
    std::vector<Sent> sent;
    virtual std::optional<Held> held(uint8_t id) const = 0;
    virtual bool commander() const = 0;
    virtual uint32_t bitRate() const = 0;
    // How many times the backend had the driver's table changed.
    int tableWrites = 0;
};

} // namespace vorn::test
