#pragma once

#include "linapi/VornApi.h"

#include <string>

namespace vorn {

// "error N (what it means)" for messages to the user.
std::string linErrorText(TLinError error);

} // namespace vorn
