// What a channel knows about the frames on its bus beyond the frames
// themselves: the response table its slave task answers headers from, and
// which checksum each frame ID uses. Every backend keeps one, so a simulated
// and a real channel answer alike.
#pragma once

#include "manager/BusFrame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

class FrameModel {
public:
    // Told the ID whose entry or checksum model changed, or kAllIds. A backend
    // whose driver keeps its own copy of the table (so it answers headers in
    // time) follows it from here.
    static constexpr int kAllIds = -1;
    using Observer = std::function<void(int id)>;

    FrameModel();
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    // entry.length 1..8; replaces an earlier entry of the same ID.
    void setResponse(const BusFrame& entry);
    bool removeResponse(uint8_t id);
    const BusFrame* response(uint8_t id) const;
    // Drops the entries a client set: it left the channel.
    void forgetSender(uint8_t client);

    // False for enhanced on IDs that always use the classic checksum.
    bool setEnhanced(uint8_t id, bool enhanced);
    bool enhanced(uint8_t id) const { return (m_enhanced >> (id & 63)) & 1; }
    uint64_t enhancedMask() const { return m_enhanced; }
    // The checksum byte of a frame under this model.
    uint8_t checksumOf(uint8_t id, const uint8_t* data, uint8_t length) const;

    void clear();

private:
    void changed(int id) const {
        if (m_observer) {
            m_observer(id);
        }
    }

    std::array<std::optional<BusFrame>, 64> m_responses;
    uint64_t m_enhanced;
    Observer m_observer;
};

} // namespace vorn
