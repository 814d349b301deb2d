#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings_table.h"

namespace vantrel {

// The numeric fields hold whole numbers from 0 to 99999.
inline constexpr std::int32_t kFieldMinimum = 0;
inline constexpr std::int32_t kFieldMaximum = 99999;

// What loading gave: the seventeen values the faces edit as a face shows them (passwords in
// clear, integers within the numeric fields' range, LogLevel as the number a save writes, a
// value not stored yet as the console's default), or the message that tells the user why there
// are none.
struct AdminLoad {
  std::optional<Settings> settings;
  std::string error;
  std::string reason;              // with "Cannot open ...": why, in the store's own words
  std::vector<SettingId> missing;  // the values not stored yet, shown with their defaults
};

// Reads the seventeen values from the store (creating it empty when missing), walking the
// values in the table's order; the passwords are deciphered under the update URLs just read.
// Fails with "Cannot open registry to read settings" and the reason when the store cannot be
// opened, or with the store's own words for a value of the wrong type or a password that
// cannot be deciphered.
AdminLoad LoadAdminSettings();

enum class SaveStatus {
  Saved,
  CannotOpen,   // "Cannot open registry to write settings"; nothing written
  WriteFailed,  // the store's own words; the settings file takes nothing, the registry keeps
                // the values written before the refused one
};
struct AdminSave {
  SaveStatus status = SaveStatus::Saved;
  std::string error;
  std::string reason;  // with CannotOpen: why, in the store's own words
  Settings saved;      // Saved: the seventeen values as they now stand in the store
};

// Writes all seventeen values in one commit (atomic for the settings file) that keeps
// CurrIP, CurrIP6 and every member it does not know; both passwords are enciphered under the
// update URLs saved with them. The store stays locked from reading to writing. Given
// `loaded`, the values as the face loaded them, a value the user left as loaded takes what
// the store holds now, so that a change another program saved meanwhile is kept; without it,
// every value is written as `settings` holds it.
AdminSave SaveAdminSettings(const Settings& settings,
                            const std::optional<Settings>& loaded = std::nullopt);

// Why `password` cannot be stored: a NUL, a line break or another control character would be
// cut or changed on its way to the server. None when it can.
std::optional<std::string> PasswordRefusal(std::string_view password);
// The same for both passwords of `settings`.
std::optional<std::string> PasswordRefusal(const Settings& settings);

// The number a numeric field's text stands for: only digits, 0 to 99999.
std::optional<std::int32_t> FieldNumber(std::string_view text);

// The warning a check interval from 1 to 9 earns before it is saved; none otherwise.
std::optional<std::string> CheckIntervalWarning(std::int32_t interval);

}  // namespace vantrel
