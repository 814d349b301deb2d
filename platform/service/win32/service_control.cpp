#include "platform/service/service_control.h"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/service/win32/service_handle.h"
#include "platform/service/win32/service_status_text.h"
#include "platform/system/win32/win32_text.h"

// windows.h names the wide function OpenService; the interface's method has that name too.
#undef OpenService

namespace vantrel::platform {

namespace {

// The standard required rights plus query and change configuration, query status,
// enumerate dependents, start and stop; of them the console uses query status, start and
// stop.
constexpr DWORD kServiceAccess = 0xF003F;

// The manager's states; a service that is pausing or resuming is neither running nor on
// its way to a stop or a start, so it counts as paused.
ServiceState MapState(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return ServiceState::Stopped;
    case SERVICE_START_PENDING:
      return ServiceState::StartPending;
    case SERVICE_STOP_PENDING:
      return ServiceState::StopPending;
    case SERVICE_RUNNING:
      return ServiceState::Running;
    default:
      return ServiceState::Paused;
  }
}

class ScmService final : public ServiceHandle {
 public:
  // The manager's handle is kept open as long as the service's.
  ScmService(std::shared_ptr<ScHandle> manager, ScHandle service)
      : manager_(std::move(manager)), service_(std::move(service)) {}

  std::optional<ServiceStatus> QueryStatus() override {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service_.get(), SC_STATUS_PROCESS_INFO,
                                reinterpret_cast<BYTE*>(&status), sizeof status, &needed)) {
      return std::nullopt;
    }
    const ServiceState state = MapState(status.dwCurrentState);
    // The service's detail is told only while it runs or pauses, as under systemd.
    std::string detail;
    if (state == ServiceState::Running || state == ServiceState::Paused) {
      detail = ReadServiceStatusText();
    }
    return ServiceStatus{state, std::chrono::milliseconds(status.dwWaitHint), std::move(detail)};
  }

  // The results are not examined: the status queries that follow show the outcome.
  void Stop() override {
    SERVICE_STATUS status{};
    static_cast<void>(::ControlService(service_.get(), SERVICE_CONTROL_STOP, &status));
  }
  void Start() override { static_cast<void>(::StartServiceW(service_.get(), 0, nullptr)); }

 private:
  std::shared_ptr<ScHandle> manager_;
  ScHandle service_;
};

class ScmManager final : public ServiceManager {
 public:
  explicit ScmManager(ScHandle manager)
      : manager_(std::make_shared<ScHandle>(std::move(manager))) {}

  std::unique_ptr<ServiceHandle> OpenService(std::string_view name) override {
    ScHandle service(::OpenServiceW(manager_->get(), Utf8ToWide(name).c_str(), kServiceAccess));
    if (!service) return nullptr;
    return std::make_unique<ScmService>(manager_, std::move(service));
  }

 private:
  std::shared_ptr<ScHandle> manager_;
};

}  // namespace

std::unique_ptr<ServiceManager> ServiceManager::Open() {
  ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return nullptr;
  return std::make_unique<ScmManager>(std::move(manager));
}

}  // namespace vantrel::platform
