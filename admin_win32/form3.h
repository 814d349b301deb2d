#pragma once

#include <windows.h>

#include <chrono>
#include <memory>

#include "admin_core/form_layout.h"
#include "admin_core/settings_form.h"
#include "admin_win32/form3_view.h"
#include "admin_win32/message_boxes.h"
#include "platform/smtp/smtp_client.h"

namespace vantrel {

// The settings window on Windows: a dialog from the resource script with every setting on
// four tabs, Save, Apply and Cancel, the service restart after a save and the mail test.
// Loads the settings when it is created. Asking the program to end posts WM_QUIT once no
// save or mail test is running. What the window does is the settings form's; the window
// draws it.
class TForm3 {
 public:
  // `messages` shows every message of the window and must outlive it.
  explicit TForm3(MessageBoxes& messages);
  TForm3(const TForm3&) = delete;
  TForm3& operator=(const TForm3&) = delete;
  ~TForm3();

  // Mail test components.
  platform::SmtpClient IdSMTP1;
  platform::UserPassProvider IdUserPassProvider1;

  // The window and its controls; owned by the window.
  HWND Form3 = nullptr;
  HWND Button1 = nullptr;
  HWND Button2 = nullptr;
  HWND PageControl1 = nullptr;
  HWND TabSheet1 = nullptr;
  HWND TabSheet2 = nullptr;
  HWND TabSheet3 = nullptr;
  HWND sURLUpdate = nullptr;
  HWND sURLUpdate6 = nullptr;
  HWND sURLUsername = nullptr;
  HWND sURLPassword = nullptr;
  HWND sURLCheck = nullptr;
  HWND sCheckInterval = nullptr;
  HWND sCheckForce = nullptr;
  HWND Button5 = nullptr;
  HWND sLogDir = nullptr;
  HWND sLogFile = nullptr;
  HWND sLogSize = nullptr;
  HWND sSmtpHost = nullptr;
  HWND sSmtpSubject = nullptr;
  HWND sSmtpUsername = nullptr;
  HWND sSmtpFrom = nullptr;
  HWND sSmtpPassword = nullptr;
  HWND sSmtpPort = nullptr;
  HWND Button3 = nullptr;
  HWND ComboBox1 = nullptr;
  HWND TabSheet4 = nullptr;
  HWND RichEdit1 = nullptr;
  HWND Button4 = nullptr;

  // Click handlers: Cancel, Save, Test, Apply, Provider....
  void Button2Click() { form_.Cancel(); }
  void Button1Click() { form_.Save(); }
  void Button3Click() { form_.TestMail(IdSMTP1, IdUserPassProvider1); }
  void Button4Click() { form_.Apply(); }
  void Button5Click() { form_.ChooseProvider(); }

  // True once the program has been asked to end.
  bool TerminationRequested() const { return form_.TerminationRequested(); }
  // 1 once an error has asked the program to end, else 0.
  int ExitCode() const { return form_.ExitCode(); }
  // Shows the tab `index` (0 to 3), as a click on it does.
  void ShowTab(int index);
  void SetServiceWaitLimits(std::chrono::milliseconds wait, std::chrono::milliseconds sleep);
  // Shows the wait cursor over the window while `busy`, also when the mouse moves: a save's
  // restart and a mail test handle messages while they wait.
  void SetWaitCursor(bool busy);

  // The edit or spin edit that shows the value `id` (one the window edits), and a tab's page.
  HWND ControlOf(SettingId id) const;
  HWND Page(FormTab tab) const;

 private:
  static INT_PTR CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR handleFormMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool handleCommand(int id);

  void buildWindow();
  void findControls();
  void prepareControls();
  void layOut();
  void limitSize(MINMAXINFO& limits) const;

  std::unique_ptr<SettingsView> view_;
  SettingsForm form_{*view_};
  bool busy_ = false;
  HCURSOR previous_cursor_ = nullptr;
};

}  // namespace vantrel
