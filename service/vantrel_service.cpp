#include "service/vantrel_service.h"

#include <algorithm>

#include "service/service_settings.h"
#include "service/wrapping.h"

namespace vantrel {

TVantrelService::TVantrelService()
    : Timer1(kStartupTickInterval, true),
      Config(LoadServiceSettings()),
      Families(FreshFamilyStates()) {
  Timer1.OnTimer = [this] { RunTimerTick(); };
  CheckTicks = OneShortOfInterval();
}

bool TVantrelService::TakesPart(AddressFamily family) const {
  return !TextValue(Config, StateOf(family).UpdateUrl).empty();
}

bool TVantrelService::AnyFamilyTakesPart() const {
  return std::any_of(kAddressFamilies.begin(), kAddressFamilies.end(),
                     [this](AddressFamily family) { return TakesPart(family); });
}

const std::string& TVantrelService::SentAddress(AddressFamily family) const {
  return TextValue(Config, StateOf(family).SentAddress);
}

void TVantrelService::RunTimerTick() {
  // Whatever escapes a tick ends that tick only; the timer keeps running and the next tick
  // comes as usual.
  try {
    Timer1Timer();
  } catch (const std::exception& error) {
    WriteLog(std::string("Check cycle error: ") + error.what(), MessageLevel::Event,
             LogKind::Failure);
  }
}

std::int32_t TVantrelService::OneShortOfInterval() const {
  return WrappingAdd(Config.CheckInterval, -1);
}

void TVantrelService::RearmStartupTimer() {
  Timer1.SetEnabled(false);
  Timer1.SetInterval(kStartupTickInterval);
}

void TVantrelService::ServiceExecute(platform::ServiceHost& host) {
  // A reload runs a fresh object through this start, so it starts as a new process would.
  WriteLog(host.Reloading() ? "Service reloading" : "Service starting", MessageLevel::Lifecycle);
  RearmStartupTimer();
  StartupCheck = true;
  ForceUpdate = true;
  CheckTicks = OneShortOfInterval();
  Timer1.SetEnabled(true);
  // A stop asked for during a tick abandons the request or mail exchange in progress.
  IdHTTP1.WatchStop(&host);
  IdSMTP1.Stop = &host;
  host_ = &host;
  // A reload starts without holds: the status must not keep the old object's.
  ReportHolds();
  host.ReportRunning();
  while (!host.Terminated() && !host.Reloading()) host.ProcessRequests();
  Timer1.SetEnabled(false);
  IdHTTP1.WatchStop(nullptr);
  IdSMTP1.Stop = nullptr;
  host_ = nullptr;
  if (host.Terminated()) WriteLog("Service stopping", MessageLevel::Lifecycle);
}

void TVantrelService::ServiceContinue() {
  RearmStartupTimer();
  StartupCheck = true;
  CheckTicks = OneShortOfInterval();
  Timer1.SetEnabled(true);
  WriteLog("Service resuming", MessageLevel::Lifecycle);
}

}  // namespace vantrel
