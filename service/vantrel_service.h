#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_level.h"
#include "common/settings_table.h"
#include "platform/http/http_client.h"
#include "platform/service/service_host.h"
#include "platform/service/timer.h"
#include "platform/smtp/smtp_client.h"
#include "service/address_family.h"
#include "service/family_state.h"
#include "service/provider_answer.h"

namespace vantrel {

// What a log line tells: a step or event, or a failure. Under systemd the journal files a
// failure as an error.
enum class LogKind { Event, Failure };

// Timer1's period: a tick every 5 s in start-up mode, until a pass learns an address, then
// one a minute.
inline constexpr std::chrono::milliseconds kStartupTickInterval{5000};
inline constexpr std::chrono::milliseconds kSteadyTickInterval{60000};
// CheckForce counts hours of one-minute ticks.
inline constexpr std::int32_t kTicksPerHour = 60;

// How a check pass runs.
struct PassOptions {
  bool forced = false;  // every address learned is sent, changed or not
  bool dryRun = false;  // no update is sent, and start-up mode and a pending forced update
                        // stay as they were: the result tells what would have been sent
  std::optional<AddressFamily> only = std::nullopt;  // this family alone
};

// What a pass came to for one family.
struct FamilyPass {
  bool checked = false;    // the family took part: its update URL is set
  std::string learned;     // the address learned, the one to send; "" when none
  std::string temporary;   // the temporary address the check saw, when `learned` is the
                           // stable address of the same interface and prefix; "" otherwise
  bool updateDue = false;  // the address learned was to be sent: it changed, or was forced
};
using PassResult = std::array<FamilyPass, kAddressFamilies.size()>;

// The update service: it owns every component and all of the service's state, reads the
// settings once when it is constructed, and runs the check cycle on the ticks of Timer1.
class TVantrelService {
 public:
  // Builds the object and loads the settings. Throws SettingsError when the settings file
  // cannot be read or a value has the wrong type, platform::CryptoError when a stored password
  // cannot be deciphered.
  TVantrelService();
  TVantrelService(const TVantrelService&) = delete;
  TVantrelService& operator=(const TVantrelService&) = delete;

  // Lifecycle handlers, called by the service host. ServiceExecute returns when the host
  // stops, or when it asks for a reload: the caller then builds a new object and runs it.
  void ServiceExecute(platform::ServiceHost& host);
  void ServiceContinue();

  // One tick of the check cycle.
  void Timer1Timer();
  // One check pass: every family that takes part is learned first, then each learned address
  // that changed (or is forced, by `options` or by a pending forced update) is sent.
  PassResult RunPass(const PassOptions& options);
  // One pass outside the cycle, for `vantrel --once`: an address is updated when it changed,
  // or always when `force`. True when every family that takes part was checked and every
  // update it needed succeeded.
  bool RunOnce(bool force);
  // "the provider refused the IPv4 update (badauth)" for each family whose updates are held.
  std::vector<std::string> RefusedUpdates() const;

  // The family takes part in a pass: its update URL is set.
  bool TakesPart(AddressFamily family) const;
  bool AnyFamilyTakesPart() const;
  FamilyState& StateOf(AddressFamily family) { return Families[FamilyIndex(family)]; }
  const FamilyState& StateOf(AddressFamily family) const { return Families[FamilyIndex(family)]; }
  // The address last sent for the family (CurrIP or CurrIP6).
  const std::string& SentAddress(AddressFamily family) const;
  // The forced period in ticks: CheckForce hours of one-minute ticks, wrapping as a 32-bit
  // value; 0 or less forces nothing.
  std::int32_t ForcedPeriodTicks() const;

  bool GetLocalAddress(std::string_view address, AddressFamily family);
  // Puts the stable address in place of a temporary one the pass learned, and logs it.
  void PreferStableAddress(AddressFamily family, FamilyPass& pass);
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

  // The settings as LoadServiceSettings reads them; CurrIP and CurrIP6 follow each successful
  // update.
  Settings Config;
  // The cycle's state.
  std::int32_t CheckTicks = 0;
  std::int32_t ForceTicks = 0;
  bool StartupCheck = true;
  bool ForceUpdate = true;
  // What the service keeps per address family, indexed by the family.
  std::array<FamilyState, kAddressFamilies.size()> Families;
  // The time the provider's trouble holds are measured by; tests set their own.
  std::function<std::chrono::steady_clock::time_point()> HoldClock = [] {
    return std::chrono::steady_clock::now();
  };

 private:
  void RearmStartupTimer();
  void RunTimerTick();
  std::int32_t OneShortOfInterval() const;
  // The two halves of a pass for one family.
  std::string LearnAddress(FamilyState& state, bool forcing);
  void HandleLearnedAddress(const FamilyState& state, FamilyPass& pass, const PassOptions& options);
  // The notice that ends a successful update call.
  void SendChangeNotification(const std::string& address, AddressFamily family);
  // Readies IdHTTP1 for the next request of the external check or the update call.
  void PrepareRequest();
  // The answer of an update call that did not succeed, and why there was none.
  void LogUpdateFailure(const platform::HttpResponse& response);
  // The holds of refused updates.
  void HoldUpdates(FamilyState& state, const ProviderAnswer& answer);
  // True, and logged, when the family's update is held instead of being called.
  bool UpdateHeld(const FamilyState& state);
  void LiftLapsedHolds();
  // Tells the service host which families are held, for the administrator's status query.
  void ReportHolds();

  // The host running the service, between the start of ServiceExecute and its end.
  platform::ServiceHost* host_ = nullptr;

  // What kept the last line from the log file; told on standard error only when it changes.
  std::string log_problem_;
};

}  // namespace vantrel
