// Loading the settings into the window and saving them back.
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <variant>

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"
#include "console/form3.h"
#include "console/wait_cursor.h"
#include "platform/crypto.h"

namespace vantrel {

namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

using Control = std::variant<QLineEdit*, QSpinBox*, QComboBox*>;

// The control of each value the console edits, in the order of kSettings: loading and saving
// both walk it from top to bottom.
std::array<Control, kConsoleSettingCount> Mapping(const TForm3& form) {
  return {form.sURLCheck,    form.sURLUpdate,     form.sURLUpdate6,   form.sURLUsername,
          form.sURLPassword, form.sCheckInterval, form.sCheckForce,   form.sSmtpHost,
          form.sSmtpPort,    form.sSmtpUsername,  form.sSmtpPassword, form.sSmtpFrom,
          form.sSmtpSubject, form.sLogDir,        form.sLogFile,      form.sLogSize,
          form.ComboBox1};
}

// The LogLevel stored for each item of the log-detail box.
constexpr std::array<std::int32_t, 4> kLevels{1, 3, 4, 9};

// The item a stored LogLevel selects: 1 and 2 "None", 3 "Basic", 4 "Verbose", 5 and more
// "Debug"; 0 or less selects none (-1).
int LevelItem(std::int32_t stored) {
  std::int64_t item = std::int64_t{stored} - 1;
  if (item > 0) --item;
  if (item > 2) item = 3;
  return item < 0 ? -1 : static_cast<int>(item);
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

const char kWriteError[] = "Cannot open registry to write settings";
const char kReadError[] = "Cannot open registry to read settings";
const char kShortIntervalWarning[] =
    "WARNING: Setting the check interval below 10 minutes may violate the policy of some "
    "services and result in you being banned.";

}  // namespace

std::string TForm3::TransformPassword(std::string_view text, std::string_view key_material,
                                      bool encipher) {
  return vantrel::TransformPassword(text, key_material, encipher);
}

std::string TForm3::keyMaterial() const {
  // Taken from the URL fields as they stand now, so that the passwords are stored under the
  // URLs saved with them.
  return PasswordKeyMaterial(sURLUpdate->text().toStdString(), sURLUpdate6->text().toStdString());
}

void TForm3::loadSettings() {
  std::optional<SettingsKey> key;
  try {
    key.emplace(SettingsKey::Open(KeyAccess::Read));
  } catch (const SettingsError&) {
    showMessage(QString::fromLatin1(kReadError));
    requestTermination();
    return;
  }
  const auto fail = [this](const std::exception& error) {
    showMessage(QString::fromStdString(error.what()));
    requestTermination();
  };
  try {
    const auto controls = Mapping(*this);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const SettingDefinition& setting = kSettings[i];
      if (!key->ValueExists(setting.name)) continue;
      std::visit(Overloaded{
                     [&](QLineEdit* edit) {
                       std::string text = key->ReadString(setting.name);
                       if (setting.enciphered) {
                         text =
                             TransformPassword(StoredTextToCipherText(text), keyMaterial(), false);
                       }
                       edit->setText(QString::fromStdString(text));
                       edit->setCursorPosition(0);  // show the start of a long text
                     },
                     [&](QSpinBox* spin) { spin->setValue(key->ReadInteger(setting.name)); },
                     [&](QComboBox* box) {
                       stored_log_level_ = key->ReadInteger(setting.name);
                       box->setCurrentIndex(LevelItem(*stored_log_level_));
                     },
                 },
                 controls[i]);
    }
    key->Close();
  } catch (const SettingsError& error) {
    fail(error);
  } catch (const platform::CryptoError& error) {
    fail(error);
  }
}

std::int32_t TForm3::logLevelToStore() const {
  // The box is editable: a level name typed into it counts like the chosen item. With no
  // item chosen (nothing was stored, 0 or less was, or other text was typed), the level
  // stored before is kept, and "None" is stored when there was none.
  const QString text = ComboBox1->currentText().trimmed();
  for (int item = 0; item < ComboBox1->count(); ++item) {
    if (ComboBox1->itemText(item).compare(text, Qt::CaseInsensitive) == 0) return kLevels[item];
  }
  return stored_log_level_.value_or(kLevels[0]);
}

bool TForm3::saveSettings() {
  const int interval = sCheckInterval->value();
  if (interval > 0 && interval < 10) showMessage(QString::fromLatin1(kShortIntervalWarning));

  Busy busy(*this);
  WaitCursor cursor;
  DisabledWhileSaving save(Button1);
  DisabledWhileSaving apply(Button4);
  QCoreApplication::processEvents();

  if (!writeSettings()) return false;
  RestartService();
  return true;
}

bool TForm3::writeSettings() {
  std::optional<SettingsKey> key;
  try {
    key.emplace(SettingsKey::Open(KeyAccess::Write));
  } catch (const SettingsError&) {
    showMessage(QString::fromLatin1(kWriteError));
    requestTermination();
    return false;
  }
  const std::int32_t level = logLevelToStore();
  const auto fail = [this](const std::exception& error) {
    showMessage(QString::fromStdString(error.what()));
    return false;
  };
  try {
    const auto controls = Mapping(*this);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const SettingDefinition& setting = kSettings[i];
      std::visit(Overloaded{
                     [&](QLineEdit* edit) {
                       std::string text = edit->text().toStdString();
                       if (setting.enciphered) {
                         text =
                             CipherTextToStoredText(TransformPassword(text, keyMaterial(), true));
                       }
                       key->WriteString(setting.name, text);
                     },
                     [&](QSpinBox* spin) { key->WriteInteger(setting.name, spin->value()); },
                     [&](QComboBox*) { key->WriteInteger(setting.name, level); },
                 },
                 controls[i]);
    }
    // All seventeen values land together here, or none does.
    key->Close();
  } catch (const SettingsError& error) {
    return fail(error);
  } catch (const platform::CryptoError& error) {
    return fail(error);
  }
  stored_log_level_ = level;
  return true;
}

}  // namespace vantrel
