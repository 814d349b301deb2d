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

AdminField FieldOf(AdminSettings& s, SettingId id) {
  switch (id) {
    case SettingId::URLCheck:
      return &s.URLCheck;
    case SettingId::URLUpdate:
      return &s.URLUpdate;
    case SettingId::URLUpdate6:
      return &s.URLUpdate6;
    case SettingId::URLUsername:
      return &s.URLUsername;
    case SettingId::URLPassword:
      return &s.URLPassword;
    case SettingId::CheckInterval:
      return &s.CheckInterval;
    case SettingId::CheckForce:
      return &s.CheckForce;
    case SettingId::SmtpHost:
      return &s.SmtpHost;
    case SettingId::SmtpPort:
      return &s.SmtpPort;
    case SettingId::SmtpUsername:
      return &s.SmtpUsername;
    case SettingId::SmtpPassword:
      return &s.SmtpPassword;
    case SettingId::SmtpFrom:
      return &s.SmtpFrom;
    case SettingId::SmtpSubject:
      return &s.SmtpSubject;
    case SettingId::LogDir:
      return &s.LogDir;
    case SettingId::LogFile:
      return &s.LogFile;
    case SettingId::LogSize:
      return &s.LogSize;
    case SettingId::LogLevel:
      return &s.LogLevel;
    case SettingId::CurrIP:
    case SettingId::CurrIP6:
      break;
  }
  throw std::logic_error("not a value the administration edits: " + std::string(Setting(id).name));
}

AdminLoad LoadAdminSettings() {
  std::optional<SettingsKey> key;
  try {
    key.emplace(SettingsKey::Open(KeyAccess::Read));
  } catch (const SettingsError&) {
    return {std::nullopt, kReadError, {}};
  }
  AdminSettings settings;
  std::vector<SettingId> missing;
  try {
    for (const SettingId id : kConsoleSettings) {
      if (!key->ValueExists(id)) {
        missing.push_back(id);
        continue;
      }
      const AdminField field = FieldOf(settings, id);
      if (auto* text = std::get_if<std::string*>(&field)) {
        **text = key->ReadString(id);
        // The URLs come first in the walk, so the key material is the one saved with them.
        if (Setting(id).enciphered) {
          **text = TransformPassword(StoredTextToCipherText(**text),
                                     PasswordKeyMaterial(settings.URLUpdate, settings.URLUpdate6),
                                     false);
        }
      } else if (id == SettingId::LogLevel) {
        settings.LogLevel = LogLevelAsSaved(key->ReadInteger(id));
      } else {
        *std::get<std::int32_t*>(field) =
            std::clamp(key->ReadInteger(id), kFieldMinimum, kFieldMaximum);
      }
    }
    key->Close();
  } catch (const SettingsError& error) {
    return {std::nullopt, error.what(), {}};
  } catch (const platform::CryptoError& error) {
    return {std::nullopt, error.what(), {}};
  }
  return {std::move(settings), {}, std::move(missing)};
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
    for (const SettingId id : kConsoleSettings) {
      const AdminField field = FieldOf(values, id);
      if (auto* text = std::get_if<std::string*>(&field)) {
        key->WriteString(id, Setting(id).enciphered ? CipherTextToStoredText(TransformPassword(
                                                          **text, key_material, true))
                                                    : **text);
      } else {
        key->WriteInteger(id, *std::get<std::int32_t*>(field));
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

std::optional<std::int32_t> FieldNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::int32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::optional<std::string> CheckIntervalWarning(std::int32_t interval) {
  if (interval <= 0 || interval >= 10) return std::nullopt;
  return "WARNING: Setting the check interval below 10 minutes may violate the policy of some "
         "services and result in you being banned.";
}

}  // namespace vantrel
