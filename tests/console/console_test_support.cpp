#include "tests/console/console_test_support.h"

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"

namespace vantrel::test {

void RecordedMessages::Show(QWidget*, const QString& text) {
  shown.push_back(text.toStdString());
  if (on_show) on_show(text);
}

void StoreSettings(const StoredSettings& settings) {
  const auto text = [&settings](const std::string& name) {
    const auto it = settings.strings.find(name);
    return it == settings.strings.end() ? std::string() : it->second;
  };
  const std::string key_material = PasswordKeyMaterial(text("URLUpdate"), text("URLUpdate6"));
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  for (const auto& [name, value] : settings.strings) {
    key.WriteString(name, Setting(name).enciphered
                              ? CipherTextToStoredText(TransformPassword(value, key_material, true))
                              : value);
  }
  for (const auto& [name, value] : settings.integers) key.WriteInteger(name, value);
  key.Close();
}

}  // namespace vantrel::test
