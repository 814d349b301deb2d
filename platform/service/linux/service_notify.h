#pragma once

#include <string_view>

namespace vantrel::platform {

// Tells the service manager the service's state ("READY=1", "STATUS=Paused", ...) in one
// datagram to the socket that NOTIFY_SOCKET names, as systemd's notify protocol asks; a name
// that starts with '@' is an abstract socket. Without the variable there is no manager to
// tell, and a manager that does not take the datagram misses it: the service carries on.
void NotifyServiceManager(std::string_view state);

}  // namespace vantrel::platform
