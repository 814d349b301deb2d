// Loading the settings into the window and saving them back.
#include <array>

#include "admin_core/log_level.h"
#include "admin_win32/controls.h"
#include "admin_win32/form3.h"
#include "common/password_cipher.h"
#include "common/settings_table.h"

namespace vantrel {

namespace {

enum class Kind { Edit, Spin, LevelBox };
struct Control {
  HWND window;
  Kind kind;
};

// The control of each value the window edits, in the order of kSettings.
std::array<Control, kConsoleSettingCount> Mapping(const TForm3& f) {
  return {{{f.sURLCheck, Kind::Edit},
           {f.sURLUpdate, Kind::Edit},
           {f.sURLUpdate6, Kind::Edit},
           {f.sURLUsername, Kind::Edit},
           {f.sURLPassword, Kind::Edit},
           {f.sCheckInterval, Kind::Spin},
           {f.sCheckForce, Kind::Spin},
           {f.sSmtpHost, Kind::Edit},
           {f.sSmtpPort, Kind::Spin},
           {f.sSmtpUsername, Kind::Edit},
           {f.sSmtpPassword, Kind::Edit},
           {f.sSmtpFrom, Kind::Edit},
           {f.sSmtpSubject, Kind::Edit},
           {f.sLogDir, Kind::Edit},
           {f.sLogFile, Kind::Edit},
           {f.sLogSize, Kind::Spin},
           {f.ComboBox1, Kind::LevelBox}}};
}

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
    if (controls[i].kind == Kind::Edit) {
      SetControlText(controls[i].window, *std::get<std::string*>(field));
    } else if (controls[i].kind == Kind::Spin) {
      SetSpinValue(controls[i].window, *std::get<std::int32_t*>(field));
    }
  }
  stored_log_level_ = settings.LogLevel;
  const std::optional<std::size_t> item = LogLevelChoice(settings.LogLevel);
  ::SendMessageW(ComboBox1, CB_SETCURSEL,
                 item ? static_cast<WPARAM>(*item) : static_cast<WPARAM>(-1), 0);
}

AdminSettings TForm3::settingsFromControls() const {
  AdminSettings settings;
  const auto controls = Mapping(*this);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const AdminField field = FieldOf(settings, kConsoleSettings[i]);
    if (controls[i].kind == Kind::Edit) {
      *std::get<std::string*>(field) = ControlText(controls[i].window);
    } else if (controls[i].kind == Kind::Spin) {
      *std::get<std::int32_t*>(field) = SpinValue(controls[i].window);
    }
  }
  // The box is editable: a level name typed into it counts like the chosen item. Other text,
  // or no choice at all, keeps the level stored before.
  const std::optional<std::size_t> item = LogLevelChoiceNamed(ControlText(ComboBox1));
  settings.LogLevel = item ? kLogLevels[*item] : stored_log_level_;
  return settings;
}

bool TForm3::saveSettings() {
  if (const auto warning = CheckIntervalWarning(SpinValue(sCheckInterval))) {
    face_.ShowMessage(*warning);
  }

  TerminationGate::Hold busy(termination_);
  WaitCursor cursor;
  DisabledButton save(Button1);
  DisabledButton apply(Button4);
  face_.ProcessMessages();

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
