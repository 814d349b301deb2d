#pragma once

#include <QString>
#include <array>

#include "admin_core/settings_view.h"
#include "admin_qt/message_boxes.h"

class QLineEdit;
class QSpinBox;

namespace vantrel {

class TForm3;

// The Qt window as the settings form sees it: the control of each value by its id, messages
// in modal boxes over the window, waits with its events handled.
class Form3View : public SettingsView {
 public:
  // `messages` and `window` must outlive the view.
  Form3View(MessageBoxes& messages, TForm3& window) : messages_(messages), window_(window) {}

  // Makes `control` the one that shows the value `id`.
  void Bind(SettingId id, QLineEdit* control);
  void Bind(SettingId id, QSpinBox* control);

  // The bound line edits and spin boxes; a long text shows from its start.
  std::string Text(SettingId id) const override;
  void SetText(SettingId id, const std::string& text) override;
  std::int32_t Number(SettingId id) const override;
  std::string NumberText(SettingId id) const override;
  void SetNumber(SettingId id, std::int32_t number) override;
  // ComboBox1: its current text, and its current index (-1 for none).
  std::string LevelText() const override;
  void SelectLevel(std::optional<std::size_t> item) override;
  // The chooser as a ProviderDialog over the window, through MessageBoxes.
  bool AskProvider(const std::vector<Provider>& providers, ProviderChoice& choice) override;
  // Button1 and Button4; the application's override cursor; ApplicationTerminate.
  void SetSaving(bool saving) override;
  void SetBusy(bool busy) override;
  void EndProgram() override;
  // A box through MessageBoxes; the event loop run while waiting.
  void ShowMessage(const std::string& text) override;
  void ProcessMessages() override;
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  QLineEdit* Edit(SettingId id) const;
  QSpinBox* Spin(SettingId id) const;

  MessageBoxes& messages_;
  TForm3& window_;
  std::array<QLineEdit*, kSettings.size()> edits_{};
  std::array<QSpinBox*, kSettings.size()> spins_{};
};

}  // namespace vantrel
