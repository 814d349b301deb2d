#include <windows.h>

#include <exception>

#include "admin_win32/form3.h"
#include "admin_win32/message_boxes.h"

namespace {

// One window per session: true when another start already shows it, which is then brought
// to the front. The mutex is held until the program ends.
bool BroughtOpenWindowForward() {
  ::SetLastError(ERROR_SUCCESS);
  ::CreateMutexW(nullptr, FALSE, L"Local\\VantrelAdminWindow");
  if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const HWND open = ::FindWindowW(L"#32770", L"Vantrel Admin");
  if (open != nullptr) {
    if (::IsIconic(open)) ::ShowWindow(open, SW_RESTORE);
    ::SetForegroundWindow(open);
  }
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
  if (BroughtOpenWindowForward()) return 0;
  vantrel::ModalMessageBoxes messages;
  try {
    vantrel::TForm3 form(messages);
    // A window that could not load the settings has told the user why; it is never shown.
    if (form.TerminationRequested()) return form.ExitCode();
    ::ShowWindow(form.Form3, show);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (vantrel::HandleDialogMessage(form.Form3, message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    return form.ExitCode();
  } catch (const std::exception& error) {
    messages.Show(nullptr, error.what());
  }
  return 1;
}
