#include "tests/admin_qt/admin_qt_test_support.h"

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"

namespace vantrel::test {

void RecordedMessages::Show(QWidget*, const QString& text) {
  shown.push_back(text.toStdString());
  if (on_show) on_show(text);
}

bool RecordedMessages::Ask(QDialog& dialog) { return on_ask && on_ask(dialog); }

void StoreSettings(const StoredSettings& settings) {
  const auto text = [&settings](SettingId id) {
    const auto it = settings.strings.find(id);
    return it == settings.strings.end() ? std::string() : it->second;
  };
  const std::string key_material =
      PasswordKeyMaterial(text(SettingId::URLUpdate), text(SettingId::URLUpdate6));
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  for (const auto& [id, value] : settings.strings) {
    key.WriteString(id, Setting(id).kind == ValueKind::Password
                            ? CipherTextToStoredText(TransformPassword(value, key_material, true))
                            : value);
  }
  for (const auto& [id, value] : settings.integers) key.WriteInteger(id, value);
  key.Close();
}

}  // namespace vantrel::test
