/*
 * Name and ID lookups over Description's vectors, each a linear scan that returns the address of
 * the first match or null. The returned pointers stay valid only while the vectors are not
 * resized.
 */
#include "ldf/LdfModel.h"

#include <algorithm>

namespace vorn::ldf {
namespace {

// Finds the first item whose name equals name, so with duplicates the earliest definition wins.
template <typename T> const T* byName(const std::vector<T>& items, const std::string& name) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const T& item) { return item.name == name; });
    return it == items.end() ? nullptr : &*it;
}

} // namespace

const Signal* Description::findSignal(const std::string& name) const {
    return byName(signals, name);
}
const Frame* Description::findFrame(const std::string& name) const {
    return byName(frames, name);
}
// Compares the stored ID as is, without the 6-bit mask FrameDecoder applies, and returns the first
// frame with it.
const Frame* Description::findFrameById(uint8_t id) const {
    const auto it = std::find_if(frames.begin(), frames.end(),
                                 [&](const Frame& f) { return f.id == id; });
    return it == frames.end() ? nullptr : &*it;
}
const ScheduleTable* Description::findScheduleTable(const std::string& name) const {
    return byName(scheduleTables, name);
}
const Encoding* Description::findEncoding(const std::string& name) const {
    return byName(encodings, name);
}
const NodeAttributes* Description::findNodeAttributes(const std::string& node) const {
    const auto it = std::find_if(nodeAttributes.begin(), nodeAttributes.end(),
                                 [&](const NodeAttributes& a) { return a.node == node; });
    return it == nodeAttributes.end() ? nullptr : &*it;
}
// True for the master or any listed slave.
bool Description::isNode(const std::string& name) const {
    return name == master || std::find(slaves.begin(), slaves.end(), name) != slaves.end();
}

} // namespace vorn::ldf
