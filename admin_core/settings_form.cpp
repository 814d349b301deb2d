#include "admin_core/settings_form.h"

#include <string>
#include <utility>

#include "admin_core/log_level.h"
#include "admin_core/mail_test.h"

namespace vantrel {

// The hourglass for as long as it lives; a sequence that runs inside another (the mail test
// during the restart's waits) leaves it to the outer one.
class SettingsForm::BusyCursor {
 public:
  explicit BusyCursor(SettingsForm& form) : form_(form) {
    if (form_.busy_++ == 0) form_.view_.SetBusy(true);
  }
  ~BusyCursor() {
    if (--form_.busy_ == 0) form_.view_.SetBusy(false);
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  SettingsForm& form_;
};

namespace {

// A store that cannot be opened: the message, and below it why.
std::string WithReason(const std::string& error, const std::string& reason) {
  return reason.empty() ? error : error + "\n\n" + reason;
}

// Save and Apply stay disabled while a save runs the window's events, so that a save never
// starts inside another one.
class SavingState {
 public:
  explicit SavingState(SettingsView& view) : view_(view) { view_.SetSaving(true); }
  ~SavingState() { view_.SetSaving(false); }
  SavingState(const SavingState&) = delete;
  SavingState& operator=(const SavingState&) = delete;

 private:
  SettingsView& view_;
};

}  // namespace

SettingsForm::SettingsForm(SettingsView& view, ServiceManagerOpener open_manager)
    : view_(view),
      open_manager_(std::move(open_manager)),
      termination_([&view] { view.EndProgram(); }) {}

void SettingsForm::Load() {
  AdminLoad loaded = LoadAdminSettings();
  if (!loaded.settings) {
    view_.ShowMessage(WithReason(loaded.error, loaded.reason));
    EndAfterError();
    return;
  }
  Show(*loaded.settings);
}

void SettingsForm::Show(const Settings& settings) {
  for (const SettingId id : kConsoleSettings) {
    switch (Setting(id).kind) {
      case ValueKind::Number:
        view_.SetNumber(id, NumberValue(settings, id));
        break;
      case ValueKind::Level:
        break;  // selected once the others are shown
      default:
        view_.SetText(id, TextValue(settings, id));
        break;
    }
  }
  stored_ = settings;
  view_.SelectLevel(LogLevelChoice(settings.LogLevel));
}

namespace {

// The numeric fields by the captions of their labels, as the user knows them.
constexpr std::pair<SettingId, const char*> kNumberFields[] = {
    {SettingId::CheckInterval, "Check interval (mins)"},
    {SettingId::CheckForce, "Force update (hrs)"},
    {SettingId::SmtpPort, "SMTP port"},
    {SettingId::LogSize, "Max log size (KB)"},
};

}  // namespace

std::optional<std::string> SettingsForm::RefusedNumber() const {
  for (const auto& [id, caption] : kNumberFields) {
    const std::string text = view_.NumberText(id);
    if (!FieldNumber(text)) {
      return std::string(caption) + ": \"" + text +
             "\" is not a whole number from 0 to 99999. Nothing was saved.";
    }
  }
  return std::nullopt;
}

Settings SettingsForm::Read() const {
  Settings settings;
  for (const SettingId id : kConsoleSettings) {
    switch (Setting(id).kind) {
      case ValueKind::Number:
        NumberValue(settings, id) = view_.Number(id);
        break;
      case ValueKind::Level: {
        // The box is editable: a level name typed into it counts like the chosen item. Other
        // text, or no choice at all, keeps the level stored before.
        const std::optional<std::size_t> item = LogLevelChoiceNamed(view_.LevelText());
        NumberValue(settings, id) = item ? kLogLevels[*item] : NumberValue(stored_, id);
        break;
      }
      default:
        TextValue(settings, id) = view_.Text(id);
        break;
    }
  }
  return settings;
}

void SettingsForm::Save() {
  if (SaveSettings()) termination_.Request();
}

void SettingsForm::Apply() { SaveSettings(); }

void SettingsForm::Cancel() { termination_.Request(); }

bool SettingsForm::Close() {
  termination_.Request();
  return !termination_.Held();
}

bool SettingsForm::SaveSettings() {
  // A field that shows other text than the number it would store ("1a2" stored as 12, or
  // 65535 cut to 6553) is refused, never saved as something the user did not see.
  if (const auto refusal = RefusedNumber()) {
    view_.ShowMessage(*refusal);
    return false;
  }
  if (const auto refusal = PasswordRefusal(Read())) {
    view_.ShowMessage(*refusal);
    return false;
  }
  if (const auto warning = CheckIntervalWarning(view_.Number(SettingId::CheckInterval))) {
    view_.ShowMessage(*warning);
  }

  TerminationGate::Hold running(termination_);
  BusyCursor busy(*this);
  SavingState saving(view_);
  view_.ProcessMessages();

  const Settings settings = Read();
  AdminSave saved = SaveAdminSettings(settings, stored_);
  if (saved.status != SaveStatus::Saved) {
    view_.ShowMessage(WithReason(saved.error, saved.reason));
    if (saved.status == SaveStatus::CannotOpen) EndAfterError();
    return false;
  }
  // Another program's change kept by the save is shown too, so the window says what is stored.
  if (saved.saved != settings) {
    Show(saved.saved);
  } else {
    stored_ = std::move(saved.saved);
  }
  RestartService();
  return true;
}

void SettingsForm::RestartService() {
  const RestartOutcome outcome = RestartVantrelService(view_, open_manager_(), wait_limits_);
  // Without the service manager or the service the window is of no further use.
  if (outcome == RestartOutcome::NoServiceManager || outcome == RestartOutcome::NoService) {
    EndAfterError();
  }
}

void SettingsForm::ChooseProvider() {
  const std::vector<Provider>& providers = Providers();
  ProviderChoice choice;
  while (view_.AskProvider(providers, choice) && choice.provider < providers.size()) {
    const ProviderSetup setup = SetUpProvider(providers[choice.provider], choice);
    if (!setup.error) {
      view_.SetText(SettingId::URLUpdate, setup.settings.urlUpdate);
      view_.SetText(SettingId::URLUpdate6, setup.settings.urlUpdate6);
      view_.SetText(SettingId::URLUsername, setup.settings.urlUsername);
      view_.SetText(SettingId::URLPassword, setup.settings.urlPassword);
      return;
    }
    // Asked again with what the user gave, so that only the fault needs mending.
    view_.ShowMessage(setup.error.message);
  }
}

void SettingsForm::EndAfterError() {
  ended_by_error_ = true;
  termination_.Request();
}

void SettingsForm::TestMail(platform::SmtpClient& client, platform::UserPassProvider& provider) {
  TerminationGate::Hold running(termination_);
  const MailTestSettings settings{
      view_.Text(SettingId::SmtpHost),     view_.Number(SettingId::SmtpPort),
      view_.Text(SettingId::SmtpUsername), view_.Text(SettingId::SmtpPassword),
      view_.Text(SettingId::SmtpFrom),
  };
  if (const auto invalid = InvalidMailSettings(settings)) {
    view_.ShowMessage(*invalid);
    return;
  }
  MailTestResult result;
  {
    BusyCursor busy(*this);
    view_.ProcessMessages();
    result = SendTestMail(settings, client, provider);
  }
  view_.ShowMessage(result.message);
}

}  // namespace vantrel
