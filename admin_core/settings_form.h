#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "admin_core/admin_settings.h"
#include "admin_core/service_restart.h"
#include "admin_core/settings_view.h"
#include "admin_core/termination_gate.h"
#include "platform/service/service_control.h"
#include "platform/smtp/smtp_client.h"

namespace vantrel {

// What the settings window does, whatever toolkit draws it: loading the store into the
// controls, Save, Apply, Cancel and the close box, the service restart after a save and the
// mail test. A window gives the view of its controls and forwards its handlers here.
class SettingsForm {
 public:
  // Opens the service manager for the restart; null when there is none to talk to.
  using ServiceManagerOpener = std::function<std::unique_ptr<platform::ServiceManager>()>;

  // `view` must outlive the form.
  explicit SettingsForm(SettingsView& view,
                        ServiceManagerOpener open_manager = &platform::ServiceManager::Open);
  SettingsForm(const SettingsForm&) = delete;
  SettingsForm& operator=(const SettingsForm&) = delete;

  // Shows the stored values in the controls. When the store cannot be read, tells the user
  // why, shows nothing and asks the program to end.
  void Load();

  // Save: SaveSettings, then the program ends once the values were written.
  void Save();
  // Apply: SaveSettings; the window stays open.
  void Apply();
  // Cancel: the program ends without writing anything, once a running save or mail test has
  // finished.
  void Cancel();
  // The close box, as Cancel; true when the window may close now, false when a running save
  // or mail test keeps it open until it has finished.
  bool Close();
  // Test: the test mail with the mail settings as they stand on the form, the password as
  // typed; `client` and `provider` keep the server and the login of the last test.
  void TestMail(platform::SmtpClient& client, platform::UserPassProvider& provider);

  // Provider...: the chooser, until the user cancels or gives what the chosen provider needs;
  // then the update URLs, the user name and the password show what the provider takes. Nothing
  // is stored before Save or Apply.
  void ChooseProvider();

  // Refuses a numeric field that does not show a number it could store, warns of a short
  // check interval, writes every control to the store and restarts the service. False when
  // nothing was written: the user has been told why.
  bool SaveSettings();
  // Stops the service when it runs, waits until it has stopped, starts it and waits until it
  // runs, telling the user what went wrong; without the service manager or the service the
  // program is asked to end.
  void RestartService();

  // True once the program has been asked to end.
  bool TerminationRequested() const { return termination_.Requested(); }
  // The program's exit status: 1 once an error has asked it to end (the store could not be
  // read or opened for writing, no service manager or service), else 0.
  int ExitCode() const { return ended_by_error_ ? 1 : 0; }
  void SetServiceWaitLimits(ServiceWaitLimits limits) { wait_limits_ = limits; }

 private:
  class BusyCursor;

  void Show(const Settings& settings);
  void EndAfterError();
  Settings Read() const;
  // Why a numeric field's text cannot be saved, naming the field; none when all can.
  std::optional<std::string> RefusedNumber() const;

  SettingsView& view_;
  ServiceManagerOpener open_manager_;
  TerminationGate termination_;
  // The values last loaded or saved: a value the user leaves as it was takes, on the next
  // save, what the store holds then, so that a change another program made is kept. Its
  // LogLevel is kept when the log-detail box names no level.
  Settings stored_;
  ServiceWaitLimits wait_limits_;
  int busy_ = 0;  // how many sequences show the hourglass now
  bool ended_by_error_ = false;
};

}  // namespace vantrel
