// A text picture of what the LIN API reports: every hardware channel with its
// values and connected clients, then every registered client.
#pragma once

#include <string>

namespace vorn {

// Empty text and false when the manager cannot be reached.
bool buildStateReport(std::string* report);

} // namespace vorn
