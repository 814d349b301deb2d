#include "service/vantrel_service.h"

#include <chrono>

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"
#include "platform/paths.h"
#include "service/wrapping.h"

namespace vantrel {

using namespace std::chrono_literals;

TVantrelService::TVantrelService() : Timer1(5000ms, true) {
  Timer1.OnTimer = [this] { RunTimerTick(); };
  LogDir = (platform::TempPath() / "Vantrel").string() + platform::kFolderSeparator;
  // The service's own defaults for the numbers the store may lack; the rest start at 0.
  CheckInterval = Setting(SettingId::CheckInterval).serviceNumber;
  CheckForce = Setting(SettingId::CheckForce).serviceNumber * 60;  // hours, counted in minutes
  IdSMTP1.Port = Setting(SettingId::SmtpPort).serviceNumber;
  BuildDefaultCheckLists();
  LoadSettings();
  if (!LogDir.empty() && LogDir.back() != platform::kFolderSeparator) {
    LogDir += platform::kFolderSeparator;
  }
  CheckTicks = OneShortOfInterval();
}

void TVantrelService::LoadSettings() {
  SettingsKey key = SettingsKey::Open(KeyAccess::Read);
  auto read_text = [&key](SettingId id, std::string& field) {
    if (key.ValueExists(id)) field = key.ReadString(id);
  };
  auto read_number = [&key](SettingId id, std::int32_t& field) {
    if (key.ValueExists(id)) field = key.ReadInteger(id);
  };
  // The passwords are deciphered under key material that holds both update URLs, so those
  // are read first.
  auto read_password = [&](SettingId id, std::string& field) {
    if (!key.ValueExists(id)) return;
    field = TransformPassword(StoredTextToCipherText(key.ReadString(id)),
                              PasswordKeyMaterial(URLUpdate, URLUpdate6), false);
  };

  read_text(SettingId::URLCheck, URLCheck);
  read_text(SettingId::URLUpdate, URLUpdate);
  read_text(SettingId::URLUpdate6, URLUpdate6);
  read_text(SettingId::URLUsername, URLUsername);
  read_password(SettingId::URLPassword, URLPassword);
  std::string log_dir;
  read_text(SettingId::LogDir, log_dir);
  if (!log_dir.empty()) LogDir = log_dir;
  read_text(SettingId::LogFile, LogFile);
  read_number(SettingId::LogSize, LogSize);
  read_number(SettingId::LogLevel, LogLevel);
  read_text(SettingId::SmtpHost, IdSMTP1.Host);
  read_number(SettingId::SmtpPort, IdSMTP1.Port);
  read_text(SettingId::SmtpUsername, IdUserPassProvider1.Username);
  read_password(SettingId::SmtpPassword, IdUserPassProvider1.Password);
  read_text(SettingId::SmtpFrom, SmtpFrom);
  read_text(SettingId::SmtpSubject, SmtpSubject);
  read_number(SettingId::CheckInterval, CheckInterval);
  if (key.ValueExists(SettingId::CheckForce)) {
    // Stored in hours, counted in one-minute ticks; wraps as the 32-bit field does.
    const auto hours = static_cast<std::uint32_t>(key.ReadInteger(SettingId::CheckForce));
    CheckForce = static_cast<std::int32_t>(hours * 60u);
  }
  read_text(SettingId::CurrIP, CurrIP);
  read_text(SettingId::CurrIP6, CurrIP6);
  key.Close();
}

void TVantrelService::RunTimerTick() {
  // Whatever escapes a tick ends that tick only; the timer keeps running and the next tick
  // comes as usual.
  try {
    Timer1Timer();
  } catch (const std::exception& error) {
    WriteLog(std::string("Check cycle error: ") + error.what(), 3);
  }
}

std::int32_t TVantrelService::OneShortOfInterval() const { return WrappingAdd(CheckInterval, -1); }

void TVantrelService::RearmStartupTimer() {
  Timer1.SetEnabled(false);
  Timer1.SetInterval(5000ms);
}

void TVantrelService::ServiceExecute(platform::ServiceHost& host) {
  // A reload runs a fresh object through this start, so it starts as a new process would.
  WriteLog(host.Reloading() ? "Service reloading" : "Service starting", 1);
  RearmStartupTimer();
  StartupCheck = true;
  ForceUpdate = true;
  CheckTicks = OneShortOfInterval();
  Timer1.SetEnabled(true);
  // A stop asked for during a tick abandons the request or mail exchange in progress.
  IdHTTP1.WatchStop(&host);
  IdSMTP1.Stop = &host;
  host.ReportRunning();
  while (!host.Terminated() && !host.Reloading()) host.ProcessRequests(true);
  Timer1.SetEnabled(false);
  IdHTTP1.WatchStop(nullptr);
  IdSMTP1.Stop = nullptr;
  if (host.Terminated()) WriteLog("Service stopping", 1);
}

void TVantrelService::ServiceContinue() {
  RearmStartupTimer();
  StartupCheck = true;
  CheckTicks = OneShortOfInterval();
  Timer1.SetEnabled(true);
  WriteLog("Service resuming", 1);
}

std::string TVantrelService::TransformPassword(std::string_view text, std::string_view key_material,
                                               bool encipher) {
  return vantrel::TransformPassword(text, key_material, encipher);
}

}  // namespace vantrel
