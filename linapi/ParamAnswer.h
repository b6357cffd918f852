// The checks a parameter value from the manager's socket must pass before it
// reaches the caller's buffer: the size its code prescribes, counts that match
// the bytes carried, handles the API can have, texts that end in their terminator. The snapshot's values
// are checked the same way by SnapshotReader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

enum class ParamOwner { Hardware, Client };

// The handles the API has: hardware channels and clients count from 1.
constexpr unsigned kMaxHwHandle = 255;
constexpr unsigned kMaxClientHandle = 255;

// Whether value (length bytes) is a sound answer to the query for code with a
// buffer of bufferSize bytes. Codes this library does not know only have to fit.
bool isSoundParamValue(ParamOwner owner, uint16_t code, const uint8_t* value, size_t length,
                       uint16_t bufferSize);

} // namespace vorn
