#include "service/vantrel_service.h"

#include <chrono>
#include <utility>

#include "service/service_settings.h"
#include "service/wrapping.h"

namespace vantrel {

using namespace std::chrono_literals;

TVantrelService::TVantrelService() : Timer1(5000ms, true) {
  Timer1.OnTimer = [this] { RunTimerTick(); };
  BuildDefaultCheckLists();
  LoadSettings();
  CheckTicks = OneShortOfInterval();
}

void TVantrelService::LoadSettings() {
  ServiceSettings settings = LoadServiceSettings();
  URLCheck = std::move(settings.URLCheck);
  URLUpdate = std::move(settings.URLUpdate);
  URLUpdate6 = std::move(settings.URLUpdate6);
  URLUsername = std::move(settings.URLUsername);
  URLPassword = std::move(settings.URLPassword);
  CheckInterval = settings.CheckInterval;
  CheckForce = settings.CheckForce;
  IdSMTP1.Host = std::move(settings.SmtpHost);
  IdSMTP1.Port = settings.SmtpPort;
  IdUserPassProvider1.Username = std::move(settings.SmtpUsername);
  IdUserPassProvider1.Password = std::move(settings.SmtpPassword);
  SmtpFrom = std::move(settings.SmtpFrom);
  SmtpSubject = std::move(settings.SmtpSubject);
  LogDir = std::move(settings.LogDir);
  LogFile = std::move(settings.LogFile);
  LogSize = settings.LogSize;
  LogLevel = settings.LogLevel;
  CurrIP = std::move(settings.CurrIP);
  CurrIP6 = std::move(settings.CurrIP6);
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

std::int32_t TVantrelService::OneShortOfInterval() const { return WrappingAdd(CheckInterval, -1); }

void TVantrelService::RearmStartupTimer() {
  Timer1.SetEnabled(false);
  Timer1.SetInterval(5000ms);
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
  while (!host.Terminated() && !host.Reloading()) host.ProcessRequests(true);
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
