#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_level.h"
#include "platform/http_client.h"
#include "platform/service_host.h"
#include "platform/smtp_client.h"
#include "platform/timer.h"
#include "service/address_family.h"
#include "service/provider_answer.h"
#include "service/update_hold.h"

namespace vantrel {

// What a log line tells: a step or event, or a failure. Under systemd the journal files a
// failure as an error.
enum class LogKind { Event, Failure };

// The update service: it owns every component and all of the service's state, reads the
// settings once when it is constructed, and runs the check cycle on the ticks of Timer1.
class TVantrelService {
 public:
  // Builds the object and loads the settings. Throws SettingsError when the settings file
  // cannot be read or a value has the wrong type.
  TVantrelService();
  TVantrelService(const TVantrelService&) = delete;
  TVantrelService& operator=(const TVantrelService&) = delete;

  // Lifecycle handlers, called by the service host. ServiceExecute returns when the host
  // stops, or when it asks for a reload: the caller then builds a new object and runs it.
  void ServiceExecute(platform::ServiceHost& host);
  void ServiceContinue();

  // One tick of the check cycle.
  void Timer1Timer();
  // One pass for each family with an update URL, outside the cycle: an address is updated
  // when it changed, or always when `force`. True when every such family was checked and
  // every update it needed succeeded.
  bool RunOnce(bool force);
  // "the provider refused the IPv4 update (badauth)" for each family whose updates are held.
  std::vector<std::string> RefusedUpdates() const;

  bool GetLocalAddress(std::string_view address, AddressFamily family);
  std::string CheckExternalAddress(AddressFamily family);
  void UpdateDns(const std::string& address, AddressFamily family);
  void WriteLog(std::string_view message, MessageLevel level, LogKind kind = LogKind::Event);

  // Components.
  platform::Timer Timer1;
  platform::HttpClient IdHTTP1;
  platform::SmtpClient IdSMTP1;
  platform::UserPassProvider IdUserPassProvider1;

  // Also given every line WriteLog writes (without its line end), whether or not a log file
  // is set: a run in a terminal shows them. Under systemd, without it, the lines go to the
  // journal instead.
  std::function<void(std::string_view line)> OnLogLine;

  // State, named after the settings values they come from.
  std::string CurrIP;
  std::string CurrIP6;
  std::string LogDir;  // always ends in the folder separator
  std::string LogFile;
  std::int32_t LogSize = 0;
  std::int32_t LogLevel = 0;
  std::int32_t CheckInterval = 0;
  std::int32_t CheckForce = 0;  // minutes; the stored value is in hours
  std::int32_t CheckTicks = 0;
  std::int32_t ForceTicks = 0;
  bool StartupCheck = true;
  bool ForceUpdate = true;
  std::string URLCheck;
  std::string URLUpdate;
  std::string URLUpdate6;
  std::string URLUsername;
  std::string URLPassword;  // deciphered
  std::string SmtpFrom;
  std::string SmtpSubject;
  std::vector<std::string> CheckUrls4;
  std::vector<std::string> CheckUrls6;
  std::vector<std::int32_t> CheckFailures4;
  std::vector<std::int32_t> CheckFailures6;
  bool LocalExternal4 = false;
  bool LocalExternal6 = false;
  // Update calls the provider refused are not repeated; a new object (a start or a reload)
  // starts without holds.
  UpdateHold UpdateHold4;
  UpdateHold UpdateHold6;
  // The time the provider's trouble holds are measured by; tests set their own.
  std::function<std::chrono::steady_clock::time_point()> HoldClock = [] {
    return std::chrono::steady_clock::now();
  };

 private:
  // Takes the settings from the store, as LoadServiceSettings reads them.
  void LoadSettings();
  void BuildDefaultCheckLists();
  void RearmStartupTimer();
  void RunTimerTick();
  std::int32_t OneShortOfInterval() const;
  // The parts of one check pass for one family.
  std::string LearnAddress(AddressFamily family);
  void HandleLearnedAddress(const std::string& learned, AddressFamily family);
  // The notice that ends a successful update call.
  void SendChangeNotification(const std::string& address, AddressFamily family);
  // Readies IdHTTP1 for the next request of the external check or the update call.
  void PrepareRequest();
  // The answer of an update call that did not succeed, and why there was none.
  void LogUpdateFailure(const platform::HttpResponse& response);
  // The holds of refused updates.
  UpdateHold& HoldOf(AddressFamily family);
  const UpdateHold& HoldOf(AddressFamily family) const;
  void HoldUpdates(AddressFamily family, const ProviderAnswer& answer);
  // True, and logged, when the family's update is held instead of being called.
  bool UpdateHeld(AddressFamily family);
  void LiftLapsedHolds();
  // Tells the service host which families are held, for the administrator's status query.
  void ReportHolds();

  // The host running the service, between the start of ServiceExecute and its end.
  platform::ServiceHost* host_ = nullptr;

  // What kept the last line from the log file; told on standard error only when it changes.
  std::string log_problem_;
};

}  // namespace vantrel
