// Loading the settings into the window and saving them back.
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <variant>

#include "admin_core/admin_settings.h"
#include "admin_core/log_level.h"
#include "common/password_cipher.h"
#include "admin_qt/form3.h"
#include "admin_qt/wait_cursor.h"

namespace vantrel {

namespace {

using Control = std::variant<QLineEdit*, QSpinBox*, QComboBox*>;

// The control of each value the console edits, in the order of kSettings.
std::array<Control, kConsoleSettingCount> Mapping(const TForm3& form) {
  return {form.sURLCheck,    form.sURLUpdate,     form.sURLUpdate6,   form.sURLUsername,
          form.sURLPassword, form.sCheckInterval, form.sCheckForce,   form.sSmtpHost,
          form.sSmtpPort,    form.sSmtpUsername,  form.sSmtpPassword, form.sSmtpFrom,
          form.sSmtpSubject, form.sLogDir,        form.sLogFile,      form.sLogSize,
          form.ComboBox1};
}

// Save and Apply stay disabled while the sequence runs the event loop, so that a save never
// starts inside another one.
class DisabledWhileSaving {
 public:
  explicit DisabledWhileSaving(QPushButton* button) : button_(button) {
    button_->setEnabled(false);
  }
  ~DisabledWhileSaving() { button_->setEnabled(true); }
  DisabledWhileSaving(const DisabledWhileSaving&) = delete;
  DisabledWhileSaving& operator=(const DisabledWhileSaving&) = delete;

 private:
  QPushButton* button_;
};

}  // namespace

std::string TForm3::TransformPassword(std::string_view text, std::string_view key_material,
                                      bool encipher) {
  return vantrel::TransformPassword(text, key_material, encipher);
}

void TForm3::loadSettings() {
  AdminLoad loaded = LoadAdminSettings();
  if (!loaded.settings) {
    face_.ShowMessage(loaded.error);
    termination_.Request();
    return;
  }
  AdminSettings& settings = *loaded.settings;
  const auto controls = Mapping(*this);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const AdminField field = FieldOf(settings, kConsoleSettings[i]);
    if (auto* edit = std::get_if<QLineEdit*>(&controls[i])) {
      (*edit)->setText(QString::fromStdString(*std::get<std::string*>(field)));
      (*edit)->setCursorPosition(0);  // show the start of a long text
    } else if (auto* spin = std::get_if<QSpinBox*>(&controls[i])) {
      (*spin)->setValue(*std::get<std::int32_t*>(field));
    }
  }
  stored_log_level_ = settings.LogLevel;
  const std::optional<std::size_t> item = LogLevelChoice(settings.LogLevel);
  ComboBox1->setCurrentIndex(item ? static_cast<int>(*item) : -1);
}

AdminSettings TForm3::settingsFromControls() const {
  AdminSettings settings;
  const auto controls = Mapping(*this);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const AdminField field = FieldOf(settings, kConsoleSettings[i]);
    if (auto* edit = std::get_if<QLineEdit*>(&controls[i])) {
      *std::get<std::string*>(field) = (*edit)->text().toStdString();
    } else if (auto* spin = std::get_if<QSpinBox*>(&controls[i])) {
      *std::get<std::int32_t*>(field) = (*spin)->value();
    }
  }
  // The box is editable: a level name typed into it counts like the chosen item. Other text,
  // or no choice at all, keeps the level stored before.
  const std::optional<std::size_t> item =
      LogLevelChoiceNamed(ComboBox1->currentText().toStdString());
  settings.LogLevel = item ? kLogLevels[*item] : stored_log_level_;
  return settings;
}

bool TForm3::saveSettings() {
  if (const auto warning = CheckIntervalWarning(sCheckInterval->value())) {
    face_.ShowMessage(*warning);
  }

  TerminationGate::Hold busy(termination_);
  WaitCursor cursor;
  DisabledWhileSaving save(Button1);
  DisabledWhileSaving apply(Button4);
  QCoreApplication::processEvents();

  const AdminSettings settings = settingsFromControls();
  const AdminSave saved = SaveAdminSettings(settings);
  if (saved.status != SaveStatus::Saved) {
    face_.ShowMessage(saved.error);
    if (saved.status == SaveStatus::CannotOpen) termination_.Request();
    return false;
  }
  stored_log_level_ = settings.LogLevel;
  RestartService();
  return true;
}

}  // namespace vantrel
