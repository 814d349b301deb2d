#include "common/settings_io.h"

#include <algorithm>

#include "common/password_cipher.h"
#include "platform/system/paths.h"

namespace vantrel {

Settings DefaultSettings(SettingsReader reader) {
  const bool service = reader == SettingsReader::Service;
  Settings settings;
  for (const SettingDefinition& setting : kSettings) {
    if (setting.type == ValueType::Integer) {
      NumberValue(settings, setting.id) = service ? setting.serviceDefault : setting.consoleDefault;
    } else if (setting.kind == ValueKind::Folder && service) {
      TextValue(settings, setting.id) = (platform::TempPath() / "Vantrel").string();
    }
  }
  return settings;
}

std::vector<SettingId> ReadSettings(const SettingsKey& key, std::span<const SettingId> ids,
                                    Settings& settings) {
  std::vector<SettingId> missing;
  for (const SettingDefinition& setting : kSettings) {
    if (std::find(ids.begin(), ids.end(), setting.id) == ids.end()) continue;
    if (!key.ValueExists(setting.id)) {
      missing.push_back(setting.id);
    } else if (setting.type == ValueType::Integer) {
      NumberValue(settings, setting.id) = key.ReadInteger(setting.id);
    } else if (setting.kind == ValueKind::Password) {
      TextValue(settings, setting.id) =
          TransformPassword(StoredTextToCipherText(key.ReadString(setting.id)),
                            PasswordKeyMaterial(settings.URLUpdate, settings.URLUpdate6), false);
    } else {
      TextValue(settings, setting.id) = key.ReadString(setting.id);
    }
  }
  return missing;
}

void WriteSettings(SettingsKey& key, std::span<const SettingId> ids, const Settings& settings) {
  const std::string key_material = PasswordKeyMaterial(settings.URLUpdate, settings.URLUpdate6);
  for (const SettingDefinition& setting : kSettings) {
    if (std::find(ids.begin(), ids.end(), setting.id) == ids.end()) continue;
    const SettingId id = setting.id;
    if (setting.type == ValueType::Integer) {
      key.WriteInteger(id, NumberValue(settings, id));
    } else if (setting.kind == ValueKind::Password) {
      key.WriteString(id, CipherTextToStoredText(
                              TransformPassword(TextValue(settings, id), key_material, true)));
    } else {
      key.WriteString(id, TextValue(settings, id));
    }
  }
}

}  // namespace vantrel
