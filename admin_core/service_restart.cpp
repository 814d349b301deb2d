#include "admin_core/service_restart.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/service/service_control.h"

namespace vantrel {

namespace {

using platform::ServiceHandle;
using platform::ServiceState;
using platform::ServiceStatus;
using Clock = std::chrono::steady_clock;

// A failed query leaves the state unknown, which is neither pending nor the state hoped for.
bool IsIn(const std::optional<ServiceStatus>& status, ServiceState state) {
  return status && status->state == state;
}

// Queries again after each wait hint while the service stays in `pending`, for at most
// `limits.wait`, each sleep at most `limits.sleep`.
std::optional<ServiceStatus> WaitWhile(AdminFace& face, ServiceHandle& service,
                                       std::optional<ServiceStatus> status, ServiceState pending,
                                       ServiceWaitLimits limits) {
  const auto deadline = Clock::now() + limits.wait;
  while (IsIn(status, pending) && Clock::now() < deadline) {
    face.ProcessMessages();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    face.Sleep(
        std::max(std::chrono::milliseconds{0}, std::min({status->wait_hint, limits.sleep, left})));
    status = service.QueryStatus();
  }
  return status;
}

}  // namespace

RestartOutcome RestartVantrelService(AdminFace& face,
                                     std::unique_ptr<platform::ServiceManager> manager,
                                     ServiceWaitLimits limits) {
  if (!manager) {
    face.ShowMessage("Can't open service manager");
    return RestartOutcome::NoServiceManager;
  }
  const std::unique_ptr<ServiceHandle> service = manager->OpenService("VantrelService");
  if (!service) {
    face.ShowMessage("Can't connect to updater service");
    return RestartOutcome::NoService;
  }

  std::optional<ServiceStatus> status = service->QueryStatus();
  face.ProcessMessages();
  if (IsIn(status, ServiceState::Running)) service->Stop();
  status = WaitWhile(face, *service, service->QueryStatus(), ServiceState::StopPending, limits);
  if (!IsIn(status, ServiceState::Stopped)) face.ShowMessage("Service failed to restart.");

  service->Start();
  status = WaitWhile(face, *service, service->QueryStatus(), ServiceState::StartPending, limits);
  if (IsIn(status, ServiceState::Running)) return RestartOutcome::Running;
  face.ShowMessage("Service failed to start.");
  return RestartOutcome::NotRunning;
}

}  // namespace vantrel
