#include "admin_core/admin_settings.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "admin_core/log_level.h"
#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "platform/crypto/crypto.h"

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

namespace {

// The seventeen values as `key` holds them, walked in the table's order, so that the URLs are
// read before the passwords they encipher; a value not stored keeps its default and, given
// `missing`, is listed there. Throws SettingsError or CryptoError.
AdminSettings ReadAdminSettings(const SettingsKey& key, std::vector<SettingId>* missing = nullptr) {
  AdminSettings settings;
  for (const SettingId id : kConsoleSettings) {
    if (!key.ValueExists(id)) {
      if (missing) missing->push_back(id);
      continue;
    }
    const AdminField field = FieldOf(settings, id);
    if (auto* text = std::get_if<std::string*>(&field)) {
      **text = key.ReadString(id);
      if (Setting(id).enciphered) {
        **text =
            TransformPassword(StoredTextToCipherText(**text),
                              PasswordKeyMaterial(settings.URLUpdate, settings.URLUpdate6), false);
      }
    } else if (id == SettingId::LogLevel) {
      settings.LogLevel = LogLevelAsSaved(key.ReadInteger(id));
    } else {
      *std::get<std::int32_t*>(field) =
          std::clamp(key.ReadInteger(id), kFieldMinimum, kFieldMaximum);
    }
  }
  return settings;
}

// Calls `action` with the members of `a` and `b` that hold the value `id`.
template <typename Action>
auto OnBoth(AdminSettings& a, AdminSettings& b, SettingId id, Action action) {
  const AdminField x = FieldOf(a, id);
  const AdminField y = FieldOf(b, id);
  if (auto* const* text = std::get_if<std::string*>(&x)) {
    return action(**text, *std::get<std::string*>(y));
  }
  return action(*std::get<std::int32_t*>(x), *std::get<std::int32_t*>(y));
}

}  // namespace

AdminLoad LoadAdminSettings() {
  std::optional<SettingsKey> key;
  try {
    key.emplace(SettingsKey::Open(KeyAccess::Read));
  } catch (const SettingsError& error) {
    return {std::nullopt, kReadError, error.what(), {}};
  }
  try {
    std::vector<SettingId> missing;
    AdminSettings settings = ReadAdminSettings(*key, &missing);
    key->Close();
    return {std::move(settings), {}, {}, std::move(missing)};
  } catch (const SettingsError& error) {
    return {std::nullopt, error.what(), {}, {}};
  } catch (const platform::CryptoError& error) {
    return {std::nullopt, error.what(), {}, {}};
  }
}

AdminSave SaveAdminSettings(const AdminSettings& settings,
                            const std::optional<AdminSettings>& loaded) {
  std::optional<SettingsKey> key;
  try {
    key.emplace(SettingsKey::Open(KeyAccess::Write));
  } catch (const SettingsError& error) {
    return {SaveStatus::CannotOpen, kWriteError, error.what(), {}};
  }
  AdminSettings values = settings;
  try {
    if (loaded) {
      AdminSettings before = *loaded;
      AdminSettings now = ReadAdminSettings(*key);
      for (const SettingId id : kConsoleSettings) {
        if (OnBoth(values, before, id, [](auto& value, auto& was) { return value == was; })) {
          OnBoth(values, now, id, [](auto& value, auto& stored) { value = stored; });
        }
      }
    }
    const std::string key_material = PasswordKeyMaterial(values.URLUpdate, values.URLUpdate6);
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
    return {SaveStatus::WriteFailed, error.what(), {}, {}};
  } catch (const platform::CryptoError& error) {
    return {SaveStatus::WriteFailed, error.what(), {}, {}};
  }
  return {SaveStatus::Saved, {}, {}, std::move(values)};
}

std::optional<std::string> PasswordRefusal(std::string_view password) {
  const bool control = std::any_of(password.begin(), password.end(),
                                   [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  if (!control) return std::nullopt;
  return "A password cannot hold a NUL, a line break or another control character: it would not "
         "reach the server as typed.";
}

std::optional<std::string> PasswordRefusal(const AdminSettings& settings) {
  if (auto refusal = PasswordRefusal(settings.URLPassword)) return refusal;
  return PasswordRefusal(settings.SmtpPassword);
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
