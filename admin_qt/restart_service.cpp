// Stopping and starting the service after a save, so that it reads the new settings.
#include "admin_core/service_restart.h"
#include "admin_qt/form3.h"

namespace vantrel {

void TForm3::RestartService() {
  const RestartOutcome outcome = RestartVantrelService(face_, service_wait_limits_);
  // Without the service manager or the service the window is of no further use.
  if (outcome == RestartOutcome::NoServiceManager || outcome == RestartOutcome::NoService) {
    termination_.Request();
  }
}

}  // namespace vantrel
