#include "admin_core/admin_settings.h"

#include <algorithm>
#include <stdexcept>

#include "admin_core/log_level.h"
#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "platform/crypto.h"

namespace vantrel {

namespace {

const char kReadError[] = "Cannot open registry to read settings";
const char kWriteError[] = "Cannot open registry to write settings";

}  // namespace

AdminField FieldOf(AdminSettings& s, const SettingDefinition& setting) {
  const std::string_view name = setting.name;
  if (name == "URLCheck") return &s.URLCheck;
  if (name == "URLUpdate") return &s.URLUpdate;
  if (name == "URLUpdate6") return &s.URLUpdate6;
  if (name == "URLUsername") return &s.URLUsername;
  if (name == "URLPassword") return &s.URLPassword;
  if (name == "CheckInterval") return &s.CheckInterval;
  if (name == "CheckForce") return &s.CheckForce;
  if (name == "SmtpHost") return &s.SmtpHost;
  if (name == "SmtpPort") return &s.SmtpPort;
  if (name == "SmtpUsername") return &s.SmtpUsername;
  if (name == "SmtpPassword") return &s.SmtpPassword;
  if (name == "SmtpFrom") return &s.SmtpFrom;
  if (name == "SmtpSubject") return &s.SmtpSubject;
  if (name == "LogDir") return &s.LogDir;
  if (name == "LogFile") return &s.LogFile;
  if (name == "LogSize") return &s.LogSize;
  if (name == "LogLevel") return &s.LogLevel;
  throw std::logic_error("not a value the administration edits: " + std::string(name));
}

AdminLoad LoadAdminSettings() {
  std::optional<SettingsKey> key;
  try {
    key.emplace(SettingsKey::Open(KeyAccess::Read));
  } catch (const SettingsError&) {
    return {std::nullopt, kReadError};
  }
  AdminSettings settings;
  try {
    for (std::size_t i = 0; i < kConsoleSettingCount; ++i) {
      const SettingDefinition& setting = kSettings[i];
      if (!key->ValueExists(setting.name)) continue;
      const AdminField field = FieldOf(settings, setting);
      if (auto* text = std::get_if<std::string*>(&field)) {
        **text = key->ReadString(setting.name);
        // The URLs come first in the walk, so the key material is the one saved with them.
        if (setting.enciphered) {
          **text = TransformPassword(StoredTextToCipherText(**text),
                                     PasswordKeyMaterial(settings.URLUpdate, settings.URLUpdate6),
                                     false);
        }
      } else if (setting.name == "LogLevel") {
        settings.LogLevel = LogLevelAsSaved(key->ReadInteger(setting.name));
      } else {
        *std::get<std::int32_t*>(field) =
            std::clamp(key->ReadInteger(setting.name), kFieldMinimum, kFieldMaximum);
      }
    }
    key->Close();
  } catch (const SettingsError& error) {
    return {std::nullopt, error.what()};
  } catch (const platform::CryptoError& error) {
    return {std::nullopt, error.what()};
  }
  return {std::move(settings), {}};
}

AdminSave SaveAdminSettings(const AdminSettings& settings) {
  std::optional<SettingsKey> key;
  try {
    key.emplace(SettingsKey::Open(KeyAccess::Write));
  } catch (const SettingsError&) {
    return {SaveStatus::CannotOpen, kWriteError};
  }
  AdminSettings values = settings;
  const std::string key_material = PasswordKeyMaterial(values.URLUpdate, values.URLUpdate6);
  try {
    for (std::size_t i = 0; i < kConsoleSettingCount; ++i) {
      const SettingDefinition& setting = kSettings[i];
      const AdminField field = FieldOf(values, setting);
      if (auto* text = std::get_if<std::string*>(&field)) {
        key->WriteString(setting.name,
                         setting.enciphered
                             ? CipherTextToStoredText(TransformPassword(**text, key_material, true))
                             : **text);
      } else {
        key->WriteInteger(setting.name, *std::get<std::int32_t*>(field));
      }
    }
    // All seventeen values land together here, or none does.
    key->Close();
  } catch (const SettingsError& error) {
    return {SaveStatus::WriteFailed, error.what()};
  } catch (const platform::CryptoError& error) {
    return {SaveStatus::WriteFailed, error.what()};
  }
  return {};
}

std::optional<std::string> CheckIntervalWarning(std::int32_t interval) {
  if (interval <= 0 || interval >= 10) return std::nullopt;
  return "WARNING: Setting the check interval below 10 minutes may violate the policy of some "
         "services and result in you being banned.";
}

}  // namespace vantrel
