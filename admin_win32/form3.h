#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "admin_core/admin_settings.h"
#include "admin_core/service_restart.h"
#include "admin_core/termination_gate.h"
#include "admin_win32/dialog_face.h"
#include "admin_win32/message_boxes.h"
#include "platform/smtp_client.h"

namespace vantrel {

// The settings window on Windows: a dialog from the resource script with every setting on
// four tabs, Save, Apply and Cancel, the service restart after a save and the mail test.
// Loads the settings when it is created. Asking the program to end posts WM_QUIT once no
// save or mail test is running.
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

  // Click handlers: Cancel, Save, Test, Apply.
  void Button2Click();
  void Button1Click();
  void Button3Click();
  void Button4Click();

  // Writes every control to the settings store, then restarts the service.
  void SaveSettings();
  // Stops the service when it runs, waits until it has stopped, starts it and waits until it
  // runs, telling the user what went wrong.
  void RestartService();
  std::string TransformPassword(std::string_view text, std::string_view key_material,
                                bool encipher);

  // True once the program has been asked to end.
  bool TerminationRequested() const { return termination_.Requested(); }
  // Shows the tab `index` (0 to 3), as a click on it does.
  void ShowTab(int index);
  void SetServiceWaitLimits(std::chrono::milliseconds wait, std::chrono::milliseconds sleep);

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

  void loadSettings();
  bool saveSettings();
  AdminSettings settingsFromControls() const;
  void sendTestMail();

  DialogFace face_;
  std::int32_t stored_log_level_ = 1;
  TerminationGate termination_{[] { ::PostQuitMessage(0); }};
  ServiceWaitLimits service_wait_limits_;
};

}  // namespace vantrel
