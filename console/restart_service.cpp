// Stopping and starting the service after a save, so that it reads the new settings.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "console/form3.h"
#include "platform/service_control.h"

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

// Sleeps with the window live: its events are handled meanwhile.
void SleepHandlingEvents(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

// Queries again after each wait hint while the service stays in `pending`, for at most
// `limit`, each sleep at most `sleep_limit`.
std::optional<ServiceStatus> WaitWhile(ServiceHandle& service, std::optional<ServiceStatus> status,
                                       ServiceState pending, std::chrono::milliseconds limit,
                                       std::chrono::milliseconds sleep_limit) {
  const auto deadline = Clock::now() + limit;
  while (IsIn(status, pending) && Clock::now() < deadline) {
    QCoreApplication::processEvents();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    SleepHandlingEvents(
        std::max(std::chrono::milliseconds{0}, std::min({status->wait_hint, sleep_limit, left})));
    status = service.QueryStatus();
  }
  return status;
}

}  // namespace

void TForm3::RestartService() {
  const std::unique_ptr<platform::ServiceManager> manager = platform::ServiceManager::Open();
  if (!manager) {
    showMessage(QStringLiteral("Can't open service manager"));
    requestTermination();
    return;
  }
  const std::unique_ptr<ServiceHandle> service = manager->OpenService("VantrelService");
  if (!service) {
    showMessage(QStringLiteral("Can't connect to updater service"));
    requestTermination();
    return;
  }

  std::optional<ServiceStatus> status = service->QueryStatus();
  QCoreApplication::processEvents();
  if (IsIn(status, ServiceState::Running)) service->Stop();
  status = service->QueryStatus();
  status = WaitWhile(*service, status, ServiceState::StopPending, service_wait_limit_,
                     service_sleep_limit_);
  if (!IsIn(status, ServiceState::Stopped)) {
    showMessage(QStringLiteral("Service failed to restart."));
  }

  service->Start();
  status = service->QueryStatus();
  status = WaitWhile(*service, status, ServiceState::StartPending, service_wait_limit_,
                     service_sleep_limit_);
  if (!IsIn(status, ServiceState::Running)) showMessage(QStringLiteral("Service failed to start."));
}

}  // namespace vantrel
