#include "ctl/stored_settings.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <utility>

#include "common/ascii.h"
#include "common/settings_io.h"
#include "common/settings_store.h"
#include "platform/settings/settings_file.h"
#include "platform/system/paths.h"

namespace vantrel::ctl {

namespace {

std::string WithReason(const std::string& error, const std::string& reason) {
  return reason.empty() ? error : error + ": " + reason;
}

}  // namespace

std::optional<Settings> LoadSettings(std::ostream& err, std::vector<SettingId>* missing) {
  AdminLoad loaded = LoadAdminSettings();
  if (!loaded.settings) err << "vantrelctl: " << WithReason(loaded.error, loaded.reason) << "\n";
  if (missing) *missing = std::move(loaded.missing);
  return std::move(loaded.settings);
}

bool SaveSettings(const Settings& settings, const Settings& loaded, std::ostream& err) {
  const AdminSave saved = SaveAdminSettings(settings, loaded);
  if (saved.status == SaveStatus::Saved) return true;
  err << "vantrelctl: " << WithReason(saved.error, saved.reason) << "\n";
  return false;
}

const SettingDefinition* FindSetting(std::string_view name) {
  const auto same = [name](const SettingDefinition& setting) {
    return EqualsIgnoringCase(setting.name, name);
  };
  const auto found = std::find_if(kSettings.begin(), kSettings.end(), same);
  return found == kSettings.end() ? nullptr : &*found;
}

std::string SettingNames() {
  std::string names;
  for (const SettingDefinition& setting : kSettings) {
    if (!names.empty()) names += ", ";
    names += setting.name;
  }
  return names;
}

bool ReadSentAddresses(Settings& settings, std::vector<SettingId>& missing, std::ostream& err) {
  try {
    const SettingsKey key = SettingsKey::Open(KeyAccess::Read);
    const std::vector<SettingId> not_stored = ReadSettings(key, kAddressSettings, settings);
    missing.insert(missing.end(), not_stored.begin(), not_stored.end());
    return true;
  } catch (const SettingsError& error) {
    err << "vantrelctl: " << error.what() << "\n";
    return false;
  }
}

bool SettingsStored(std::ostream& err) {
  if (platform::SettingsFileExists(platform::SettingsFilePath())) return true;
  err << "vantrelctl: no settings stored yet (" << platform::SettingsFilePath().string()
      << "); set them with vantrelctl set\n";
  return false;
}

}  // namespace vantrel::ctl
