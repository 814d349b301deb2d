#pragma once

#include <chrono>
#include <memory>

#include "admin_core/admin_face.h"
#include "platform/service/service_control.h"

namespace vantrel {

// The longest each wait of the restart lasts, and the longest single sleep in it.
struct ServiceWaitLimits {
  std::chrono::milliseconds wait{60'000};
  std::chrono::milliseconds sleep{5'000};
};

enum class RestartOutcome {
  NoServiceManager,  // "Can't open service manager"
  NoService,         // "Can't connect to updater service"
  NotRunning,        // the service did not end up running
  Running,
};

// Stops VantrelService when it runs, waits until it has stopped, starts it and waits until
// it runs, telling the user through `face` what went wrong on the way. `manager` is what
// opening the service manager gave: null when there was none to open.
RestartOutcome RestartVantrelService(AdminFace& face,
                                     std::unique_ptr<platform::ServiceManager> manager,
                                     ServiceWaitLimits limits);

}  // namespace vantrel
