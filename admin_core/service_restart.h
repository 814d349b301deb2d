#pragma once

#include <chrono>

#include "admin_core/admin_face.h"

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
// it runs, telling the user through `face` what went wrong on the way.
RestartOutcome RestartVantrelService(AdminFace& face, ServiceWaitLimits limits);

}  // namespace vantrel
