#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "admin_qt/message_boxes.h"
#include "common/settings_table.h"

namespace vantrel::test {

// Answers every message box at once and keeps its text; `on_show` runs while a box would
// be open, to look at the window at that moment. A dialog is answered by `on_ask`, which
// fills it in as a user would and says whether it was accepted; without one, it is cancelled.
class RecordedMessages : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text) override;
  bool Ask(QDialog& dialog) override;

  std::vector<std::string> shown;
  std::function<void(const QString&)> on_show;
  std::function<bool(QDialog&)> on_ask;
};

// Settings as the service would find them: strings and integers by value. Passwords are
// given in clear and stored enciphered under the two update URLs given here.
struct StoredSettings {
  std::map<SettingId, std::string> strings;
  std::map<SettingId, std::int32_t> integers;
};
void StoreSettings(const StoredSettings& settings);

}  // namespace vantrel::test
