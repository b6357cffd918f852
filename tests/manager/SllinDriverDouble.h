// An slLIN interface as sllin.c answers (see manager/SllinUapi.h for the
// revision): a socketpair stands for the CAN_RAW socket. Master or slave is
// the module's parameter, fixed before the backend opens.
#pragma once

#include "LinDriverDouble.h"

#include <linux/can.h>

namespace vorn::test {

class SllinDriverDouble : public LinDriverDouble {
public:
    SllinDriverDouble(FdWatchers& loop, bool master);
    ~SllinDriverDouble() override;

    std::string name() const override { return "sllin"; }
    std::unique_ptr<ChannelBackend> backend(std::string* error) override;
    void headerFromBus(uint8_t id) override;
    void unplug() override;
    std::optional<Held> held(uint8_t id) const override;
    bool commander() const override { return m_master; }
    uint32_t bitRate() const override { return 19200; } // the module's default

private:
    struct CacheEntry {
        uint32_t flags = 0; // frame_fl: the control frame's flags
        uint8_t dlc = 0;
        uint8_t data[8] = {};
    };
    void onRaw();
    void report(const can_frame& record);
    void respond(uint8_t id);
    bool enhanced(uint8_t id) const;

    FdWatchers& m_loop;
    bool m_master;
    int m_raw[2] = {-1, -1};
    std::array<CacheEntry, 64> m_cache{};
};

} // namespace vorn::test
