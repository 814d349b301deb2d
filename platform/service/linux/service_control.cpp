#include "platform/service/service_control.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/service/linux/systemd_bus.h"
#include "platform/system/c_handle.h"

namespace vantrel::platform {

namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
constexpr const char* kJobInterface = "org.freedesktop.systemd1.Job";

// systemd gives no wait hint; this is how soon a state is worth asking for again.
constexpr std::chrono::milliseconds kPollInterval{250};
// A manager that does not answer counts as a failed call instead of hanging the console.
constexpr std::uint64_t kCallTimeoutUsec = 10'000'000;

// The connection is shared by the manager and the services opened through it, and closed
// when the last of them goes.
using Bus = std::shared_ptr<sd_bus>;

using Message = std::unique_ptr<sd_bus_message, SdBusMessageUnref>;

class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { SdBus().error_free(&error_); }
  sd_bus_error* Get() { return &error_; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// Empty when the property cannot be read.
std::optional<std::string> StringProperty(sd_bus* bus, const char* path, const char* interface,
                                          const char* name) {
  BusError error;
  char* raw = nullptr;
  if (SdBus().get_property_string(bus, kSystemd, path, interface, name, error.Get(), &raw) < 0) {
    return std::nullopt;
  }
  const CHandle<char, std::free> text(raw);
  return std::string(text.get());
}

// The type of the job pending on the unit ("start", "stop", ...), "" when there is none;
// empty when the unit cannot be read.
std::optional<std::string> PendingJobType(sd_bus* bus, const std::string& unit_path) {
  BusError error;
  sd_bus_message* raw = nullptr;
  if (SdBus().get_property(bus, kSystemd, unit_path.c_str(), kUnitInterface, "Job", error.Get(),
                           &raw, "(uo)") < 0) {
    return std::nullopt;
  }
  const Message reply(raw);
  std::uint32_t id = 0;
  const char* job_path = nullptr;
  if (SdBus().message_read(reply.get(), "(uo)", &id, &job_path) < 0) return std::nullopt;
  if (id == 0) return std::string();
  // A job that ended since the unit was read is no longer pending.
  return StringProperty(bus, job_path, kJobInterface, "JobType").value_or(std::string());
}

class SystemdService final : public ServiceHandle {
 public:
  SystemdService(Bus bus, std::string unit, std::string unit_path)
      : bus_(std::move(bus)), unit_(std::move(unit)), unit_path_(std::move(unit_path)) {}

  std::optional<ServiceStatus> QueryStatus() override {
    // The job first, the state last: the state is then the newest word, and a job that
    // systemd has queued but not yet run already shows as pending.
    const std::optional<std::string> job = PendingJobType(bus_.get(), unit_path_);
    if (!job) return std::nullopt;
    const std::optional<std::string> active =
        StringProperty(bus_.get(), unit_path_.c_str(), kUnitInterface, "ActiveState");
    if (!active) return std::nullopt;
    std::string detail;
    const std::optional<ServiceState> state = MapState(*active, *job, detail);
    if (!state) return std::nullopt;
    return ServiceStatus{*state, kPollInterval, std::move(detail)};
  }

  void Stop() override { Request("StopUnit"); }
  void Start() override { Request("StartUnit"); }

 private:
  // The state, and in `detail` what the service says beside it.
  std::optional<ServiceState> MapState(const std::string& active, const std::string& job,
                                       std::string& detail) {
    if (active == "active" || active == "reloading" || active == "refreshing") {
      if (job == "stop") return ServiceState::StopPending;
      // The service reports its pause through the notify socket's STATUS=, its detail after "; ".
      const std::optional<std::string> status =
          StringProperty(bus_.get(), unit_path_.c_str(), kServiceInterface, "StatusText");
      if (!status) return std::nullopt;
      const std::size_t end = status->find("; ");
      if (end != std::string::npos) detail = status->substr(end + 2);
      return status->substr(0, end) == "Paused" ? ServiceState::Paused : ServiceState::Running;
    }
    if (active == "activating") return ServiceState::StartPending;
    if (active == "deactivating") return ServiceState::StopPending;
    if (active == "inactive" || active == "failed" || active == "maintenance") {
      return job == "start" ? ServiceState::StartPending : ServiceState::Stopped;
    }
    return std::nullopt;
  }

  void Request(const char* method) {
    // The result is not examined: the status queries that follow show the outcome.
    static_cast<void>(SdBus().call_method(bus_.get(), kSystemd, kManagerPath, kManagerInterface,
                                          method, nullptr, nullptr, "ss", unit_.c_str(),
                                          "replace"));
  }

  Bus bus_;
  std::string unit_;
  std::string unit_path_;
};

class SystemdManager final : public ServiceManager {
 public:
  explicit SystemdManager(Bus bus) : bus_(std::move(bus)) {}

  std::unique_ptr<ServiceHandle> OpenService(std::string_view name) override {
    std::string unit(name);
    if (!unit.ends_with(".service")) unit += ".service";
    // LoadUnit, not GetUnit: systemd drops a stopped unit from memory, and GetUnit would
    // then call an installed service unknown.
    BusError error;
    sd_bus_message* raw = nullptr;
    if (SdBus().call_method(bus_.get(), kSystemd, kManagerPath, kManagerInterface, "LoadUnit",
                            error.Get(), &raw, "s", unit.c_str()) < 0) {
      return nullptr;
    }
    const Message reply(raw);
    const char* path = nullptr;
    if (SdBus().message_read(reply.get(), "o", &path) < 0) return nullptr;
    const std::optional<std::string> load_state =
        StringProperty(bus_.get(), path, kUnitInterface, "LoadState");
    if (!load_state || *load_state == "not-found") return nullptr;
    return std::make_unique<SystemdService>(bus_, std::move(unit), path);
  }

 private:
  Bus bus_;
};

}  // namespace

std::unique_ptr<ServiceManager> ServiceManager::Open() {
  const SdBusLibrary& sd = SdBus();
  if (sd.error) return nullptr;
  sd_bus* raw = nullptr;
  if (sd.open_system(&raw) < 0) return nullptr;
  Bus bus(raw, SdBusClose());
  if (sd.set_method_call_timeout(bus.get(), kCallTimeoutUsec) < 0) return nullptr;
  // A bus without systemd on it is no service manager either.
  BusError error;
  if (sd.call_method(bus.get(), kSystemd, kManagerPath, "org.freedesktop.DBus.Peer", "Ping",
                     error.Get(), nullptr, "") < 0) {
    return nullptr;
  }
  return std::make_unique<SystemdManager>(std::move(bus));
}

}  // namespace vantrel::platform
