// Answers that carry descriptors (SCM_RIGHTS) on a non-blocking socket.
#pragma once

#include "linapi/VornApi.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn {

// Sends the answer to `op` with result 0 and the descriptors attached to its
// first byte when they can go out now (canAttach: nothing is queued before it),
// else the answer with `refusal`. Returns the answer's bytes still to be queued;
// nothing when the socket failed. *attached: whether the descriptors went out.
std::optional<std::vector<uint8_t>>
answerWithDescriptors(int socketFd, uint16_t op, std::span<const int> descriptors, bool canAttach,
                      TLinError refusal = LinErrIllegalParameter, bool* attached = nullptr);

// The answer to `op` carrying only a result.
std::vector<uint8_t> resultAnswer(uint16_t op, TLinError result);

} // namespace vorn
