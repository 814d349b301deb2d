#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// A service's state as the console sees it. On Linux it is mapped from systemd's unit
// states: activating is start pending, active is running (paused when the service reports
// the status "Paused"), deactivating is stop pending, inactive or failed is stopped; a start
// or stop job still waiting in systemd's queue already counts as start or stop pending. On
// Windows the service control manager's states map one to one, and pause or continue
// pending count as paused.
enum class ServiceState { Stopped, StartPending, StopPending, Running, Paused };

struct ServiceStatus {
  ServiceState state = ServiceState::Stopped;
  std::chrono::milliseconds wait_hint{0};  // how long to wait before asking again
  // What the running or paused service says beside its state (ServiceHost::SetStatusDetail);
  // empty when nothing.
  std::string detail{};
};

// An opened service; closed when destroyed. It stays usable after its manager is gone.
class ServiceHandle {
 public:
  virtual ~ServiceHandle() = default;
  // Empty when the query itself failed.
  virtual std::optional<ServiceStatus> QueryStatus() = 0;
  // Requests only: their outcome shows in the status queries that follow.
  virtual void Stop() = 0;
  virtual void Start() = 0;
};

// The service manager (systemd's D-Bus API on the system bus, or the Windows service control
// manager); closed when destroyed.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // Null when there is no service manager to talk to.
  static std::unique_ptr<ServiceManager> Open();
  // `name` is the service name ("VantrelService") or its unit's ("VantrelService.service").
  // Null when the service is not installed or cannot be opened.
  virtual std::unique_ptr<ServiceHandle> OpenService(std::string_view name) = 0;
};

}  // namespace vantrel::platform
