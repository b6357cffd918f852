// A text picture of what the LIN API reports: every hardware channel with its
// values and connected clients, then every registered client.
#pragma once

#include <string>

namespace vorn {

// False, with the reason in *report, when the manager cannot be reached or
// does not serve this process.
bool buildStateReport(std::string* report);

} // namespace vorn
