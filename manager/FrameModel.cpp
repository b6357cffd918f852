/*
 * Holds a 64-entry response table indexed by the low six bits of the frame ID, and a 64-bit mask
 * with one checksum bit per ID. Each change is reported to the observer as a single ID, or as
 * kAllIds after clear.
 */
#include "manager/FrameModel.h"

#include "manager/LinFrame.h"

namespace vorn {
namespace {

// Enhanced for the signal frames 0..59; classic for the diagnostic frames and
// the two reserved IDs.
constexpr uint64_t kDefaultEnhanced = (uint64_t(1) << 60) - 1;

} // namespace

FrameModel::FrameModel() : m_enhanced(kDefaultEnhanced) {}

void FrameModel::setResponse(const BusFrame& entry) {
    m_responses[entry.id & 63] = entry;
    changed(entry.id & 63);
}

void FrameModel::clear() {
    m_responses = {};
    m_enhanced = kDefaultEnhanced;
    changed(kAllIds);
}

bool FrameModel::removeResponse(uint8_t id) {
    auto& slot = m_responses[id & 63];
    const bool had = slot.has_value();
    slot.reset();
    if (had) {
        changed(id & 63);
    }
    return had;
}

const BusFrame* FrameModel::response(uint8_t id) const {
    const auto& slot = m_responses[id & 63];
    return slot ? &*slot : nullptr;
}

void FrameModel::forgetSender(uint8_t client) {
    for (auto& slot : m_responses) {
        if (slot && slot->sender == client) {
            // The ID is read before reset, because the entry holding it is gone afterwards.
            const int id = slot->id & 63;
            slot.reset();
            changed(id);
        }
    }
}

bool FrameModel::setEnhanced(uint8_t id, bool enhanced) {
    // IDs above lin::kMaxId are refused, and so is enhanced on IDs that lin::alwaysClassic names;
    // classic may be set on any valid ID.
    if (id > lin::kMaxId || (enhanced && lin::alwaysClassic(id))) {
        return false;
    }
    const uint64_t bit = uint64_t(1) << id;
    const uint64_t before = m_enhanced;
    m_enhanced = enhanced ? (m_enhanced | bit) : (m_enhanced & ~bit);
    // The observer hears only when the bit actually flipped, so repeating a setting is silent.
    if (m_enhanced != before) {
        changed(id);
    }
    return true;
}

uint8_t FrameModel::checksumOf(uint8_t id, const uint8_t* data, uint8_t length) const {
    // The checksum covers the protected ID, classic or enhanced according to the mask bit.
    return lin::checksum(lin::protectedId(id), data, length, enhanced(id));
}

} // namespace vorn
