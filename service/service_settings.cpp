#include "service/service_settings.h"

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"
#include "platform/system/paths.h"

namespace vantrel {

ServiceSettings LoadServiceSettings() {
  ServiceSettings s;
  s.CheckInterval = Setting(SettingId::CheckInterval).defaultNumber;
  s.CheckForce = Setting(SettingId::CheckForce).defaultNumber * 60;
  s.SmtpPort = Setting(SettingId::SmtpPort).defaultNumber;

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
                              PasswordKeyMaterial(s.URLUpdate, s.URLUpdate6), false);
  };

  read_text(SettingId::URLCheck, s.URLCheck);
  read_text(SettingId::URLUpdate, s.URLUpdate);
  read_text(SettingId::URLUpdate6, s.URLUpdate6);
  read_text(SettingId::URLUsername, s.URLUsername);
  read_password(SettingId::URLPassword, s.URLPassword);
  read_text(SettingId::LogDir, s.LogDir);
  read_text(SettingId::LogFile, s.LogFile);
  read_number(SettingId::LogSize, s.LogSize);
  read_number(SettingId::LogLevel, s.LogLevel);
  read_text(SettingId::SmtpHost, s.SmtpHost);
  read_number(SettingId::SmtpPort, s.SmtpPort);
  read_text(SettingId::SmtpUsername, s.SmtpUsername);
  read_password(SettingId::SmtpPassword, s.SmtpPassword);
  read_text(SettingId::SmtpFrom, s.SmtpFrom);
  read_text(SettingId::SmtpSubject, s.SmtpSubject);
  read_number(SettingId::CheckInterval, s.CheckInterval);
  if (key.ValueExists(SettingId::CheckForce)) {
    // Stored in hours, counted in one-minute ticks; wraps as the 32-bit field does.
    const auto hours = static_cast<std::uint32_t>(key.ReadInteger(SettingId::CheckForce));
    s.CheckForce = static_cast<std::int32_t>(hours * 60u);
  }
  read_text(SettingId::CurrIP, s.CurrIP);
  read_text(SettingId::CurrIP6, s.CurrIP6);
  key.Close();

  if (s.LogDir.empty()) s.LogDir = (platform::TempPath() / "Vantrel").string();
  if (s.LogDir.back() != platform::kFolderSeparator) s.LogDir += platform::kFolderSeparator;
  return s;
}

}  // namespace vantrel
