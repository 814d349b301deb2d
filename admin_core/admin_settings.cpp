#include "admin_core/admin_settings.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "admin_core/log_level.h"
#include "common/settings_io.h"
#include "common/settings_store.h"
#include "platform/crypto/crypto.h"

namespace vantrel {

namespace {

const char kReadError[] = "Cannot open registry to read settings";
const char kWriteError[] = "Cannot open registry to write settings";

// The seventeen values as `key` holds them, as a face shows them; a value not stored keeps the
// console's default and, given `missing`, is listed there. Throws SettingsError or CryptoError.
Settings ReadAdminSettings(const SettingsKey& key, std::vector<SettingId>* missing = nullptr) {
  Settings settings = DefaultSettings(SettingsReader::Console);
  std::vector<SettingId> not_stored = ReadSettings(key, kConsoleSettings, settings);
  for (const SettingId id : kConsoleSettings) {
    if (Setting(id).kind == ValueKind::Number) {
      NumberValue(settings, id) =
          std::clamp(NumberValue(settings, id), kFieldMinimum, kFieldMaximum);
    } else if (Setting(id).kind == ValueKind::Level) {
      NumberValue(settings, id) = LogLevelAsSaved(NumberValue(settings, id));
    }
  }
  if (missing) *missing = std::move(not_stored);
  return settings;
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
    Settings settings = ReadAdminSettings(*key, &missing);
    key->Close();
    return {std::move(settings), {}, {}, std::move(missing)};
  } catch (const SettingsError& error) {
    return {std::nullopt, error.what(), {}, {}};
  } catch (const platform::CryptoError& error) {
    return {std::nullopt, error.what(), {}, {}};
  }
}

AdminSave SaveAdminSettings(const Settings& settings, const std::optional<Settings>& loaded) {
  std::optional<SettingsKey> key;
  try {
    key.emplace(SettingsKey::Open(KeyAccess::Write));
  } catch (const SettingsError& error) {
    return {SaveStatus::CannotOpen, kWriteError, error.what(), {}};
  }
  Settings values = settings;
  try {
    if (loaded) {
      const Settings now = ReadAdminSettings(*key);
      for (const SettingId id : kConsoleSettings) {
        std::visit(
            [&](auto member) {
              if (values.*member == (*loaded).*member) values.*member = now.*member;
            },
            Setting(id).member);
      }
    }
    WriteSettings(*key, kConsoleSettings, values);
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

std::optional<std::string> PasswordRefusal(const Settings& settings) {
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
