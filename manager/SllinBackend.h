// A LIN channel on a slLIN interface: the N_SLLIN line discipline on a UART
// (ldattach 25 /dev/ttyS0) presents the bus as a CAN network device. A header
// is a remote-request frame; header and data a data frame; each ID's checksum
// model and its response live in the driver's frame cache, set with control
// frames (LIN_CTRL_FRAME, LIN_CHECKSUM_EXTENDED, LIN_CACHE_RESPONSE), so the
// driver answers headers itself in time. Failures come back as extended
// frames with a LIN_ERR_* flag. Master or slave and the bit rate are the
// module's parameters: the manager cannot change them and says so.
#pragma once

#include "manager/SocketCanBackend.h"

#include <array>
#include <memory>
#include <optional>

namespace vorn {

class SllinBackend : public SocketCanBackend {
public:
    // A CAN_RAW socket on the interface; null with *error set when there is no
    // such interface, it is down, or the machine has no AF_CAN.
    static std::unique_ptr<SllinBackend> open(const std::string& interface, FdWatchers& watchers,
                                              std::string* error);
    // Takes over fd, a descriptor that reads and writes whole can_frame records.
    static std::unique_ptr<SllinBackend> adopt(int fd, const std::string& name,
                                               FdWatchers& watchers, std::string* error);

protected:
    can_frame encode(const BusFrame& frame) const override;
    void onRecord(const can_frame& record, uint64_t nowUs) override;
    bool pushModel(uint8_t id) override;
    void applyMode(uint64_t nowUs) override;

private:
    SllinBackend(int fd, std::string name, FdWatchers& watchers);

    // The control frame last taken by the driver per ID; the driver's cache
    // starts unknown (an earlier user may have filled it), so each is sent once.
    std::array<std::optional<can_frame>, 64> m_cache;
    int m_lastHeader = -1; // the ID of the last header seen on the bus (slave mode)
};

} // namespace vorn
