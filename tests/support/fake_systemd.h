#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

class ChildProcess;

// What the stand-in for systemd does with the unit VantrelService.service. A start or stop
// request first waits briefly in systemd's queue, then the unit passes through activating or
// deactivating (each step lasts a few hundred ms, counted from the first status query that
// sees it, so a polling client sees every step) to its final state.
enum class SystemdScenario {
  Running,        // active; stops and starts normally
  Stopped,        // inactive; starts normally
  StopPending,    // deactivating, then inactive; starts normally
  StartPending,   // activating, then active; a start request joins the start in progress
  Paused,         // active with the status "Paused"; a start request succeeds and changes
                  // nothing (as for any active unit), a stop request stops it
  RunningHeld,    // as Running, with the status "Running; " + kHeldDetail
  PausedHeld,     // as Paused, with the status "Paused; " + kHeldDetail
  NotInstalled,   // no such unit
  StuckStopping,  // active; once asked to stop, deactivating forever
  StuckStarting,  // active, stops normally; once asked to start, activating forever
  StartFails,     // active, stops normally; a start goes activating, then failed
  StartRefused,   // inactive and masked: every start request is answered with an error
  QueryFails,     // active, but reading the unit's state is refused
  NoManager,      // a bus with nobody on org.freedesktop.systemd1
  NoBus,          // the system bus address leads nowhere
};

// What the service of the *Held scenarios says beside its state.
inline constexpr const char* kHeldDetail =
    "IPv4 updates held: the provider refused them (badauth) until the settings change";

// "running", "stop-pending", ...: for test messages.
std::string ScenarioName(SystemdScenario scenario);

// A private dbus-daemon with a fake org.freedesktop.systemd1 on it, playing `scenario`. While
// it lives, DBUS_SYSTEM_BUS_ADDRESS points at it (so ServiceManager::Open() reaches it and
// never the real system bus); the previous value comes back on destruction, when both
// processes are stopped. Throws when the bus or the fake do not come up in time.
class FakeSystemd {
 public:
  explicit FakeSystemd(SystemdScenario scenario);
  ~FakeSystemd();
  FakeSystemd(const FakeSystemd&) = delete;
  FakeSystemd& operator=(const FakeSystemd&) = delete;

  // The manager calls received so far, in order: "LoadUnit VantrelService.service",
  // "StopUnit VantrelService.service replace", ...
  std::vector<std::string> Calls() const;
  // Only the start and stop requests among them.
  std::vector<std::string> Requests() const;
  // The states the unit has entered since the start (not its first one), in order:
  // "deactivating Stopping", "inactive", "activating", "active Running", ...
  std::vector<std::string> States() const;

 private:
  std::vector<std::string> Recorded(const std::string& kind) const;

  // Removed, with all in it, after the processes have stopped.
  struct Folder {
    std::filesystem::path path;
    ~Folder();
  };

  Folder folder_;
  std::optional<std::string> saved_address_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> fake_;
};

}  // namespace vantrel::test
