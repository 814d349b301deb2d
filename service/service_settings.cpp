#include "service/service_settings.h"

#include "common/settings_io.h"
#include "common/settings_store.h"
#include "platform/system/paths.h"

namespace vantrel {

Settings LoadServiceSettings() {
  const Settings defaults = DefaultSettings(SettingsReader::Service);
  Settings settings = defaults;
  SettingsKey key = SettingsKey::Open(KeyAccess::Read);
  ReadSettings(key, kAllSettings, settings);
  key.Close();
  if (settings.LogDir.empty()) settings.LogDir = defaults.LogDir;
  if (settings.LogDir.back() != platform::kFolderSeparator) {
    settings.LogDir += platform::kFolderSeparator;
  }
  return settings;
}

}  // namespace vantrel
