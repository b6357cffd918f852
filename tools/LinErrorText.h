#pragma once

#include "linapi/VornApi.h"

#include <string>

namespace vorn {

// "error N (what it means)" for messages to the user.
std::string linErrorText(TLinError error);

// The name of a bus error of a LinMsgError message ("no response", "checksum" ...).
std::string busErrorText(uint16_t code);

} // namespace vorn
