// Readiness and state reports to the service manager that started the program, over the
// datagram socket it names in NOTIFY_SOCKET ("READY=1", "STOPPING=1", "STATUS=..."). Outside
// such a service there is no variable and nothing is sent.
#pragma once

#include <string>

namespace vorn {

// Sends one state message. False when NOTIFY_SOCKET is unset or the message cannot be sent.
bool notifyServiceManager(const std::string& state);

} // namespace vorn
