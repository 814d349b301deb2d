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
std::optional<Settings> LoadSettings(std::ostream& err, std::vector<SettingId>* missing = nullptr);
// Saves as the window saves: the values `settings` changed from `loaded` (as LoadSettings gave
// them), and what the store holds now for the others; false, and the reason told on `err`,
// when nothing was written.
bool SaveSettings(const Settings& settings, const Settings& loaded, std::ostream& err);

// The setting called `name` in any letter case, among all nineteen.
const SettingDefinition* FindSetting(std::string_view name);
// "URLCheck, URLUpdate, ...": every name, for a user who typed a wrong one.
std::string SettingNames();

// Reads into `settings` the addresses the service last sent (CurrIP and CurrIP6, left as they
// were when not stored), without writing anything, and adds those not stored to `missing`;
// false, and the reason told on `err`, when the store cannot be read.
bool ReadSentAddresses(Settings& settings, std::vector<SettingId>& missing, std::ostream& err);

// True when the settings store exists; else says so on `err`. Commands that must not write
// anything ask first, since opening the store creates it.
bool SettingsStored(std::ostream& err);

}  // namespace vantrel::ctl
