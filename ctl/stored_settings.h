#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin_core/admin_settings.h"

namespace vantrel::ctl {

// The settings as the window loads them; none, and the reason told on `err`, when the store
// cannot be read. `missing`, when given, receives the values not stored yet.
std::optional<AdminSettings> LoadSettings(std::ostream& err,
                                          std::vector<SettingId>* missing = nullptr);
// Saves as the window saves: the values `settings` changed from `loaded` (as LoadSettings gave
// them), and what the store holds now for the others; false, and the reason told on `err`,
// when nothing was written.
bool SaveSettings(const AdminSettings& settings, const AdminSettings& loaded, std::ostream& err);

// The setting called `name` in any letter case, among all nineteen.
const SettingDefinition* FindSetting(std::string_view name);
// "URLCheck, URLUpdate, ...": every name, for a user who typed a wrong one.
std::string SettingNames();

// The addresses the service last sent (empty when none), read without writing anything;
// none, and the reason told on `err`, when the store cannot be read.
struct SentAddresses {
  std::string CurrIP;
  std::string CurrIP6;
  std::vector<SettingId> missing;  // those of the two not stored yet
};
std::optional<SentAddresses> ReadSentAddresses(std::ostream& err);

// True when the settings store exists; else says so on `err`. Commands that must not write
// anything ask first, since opening the store creates it.
bool SettingsStored(std::ostream& err);

}  // namespace vantrel::ctl
