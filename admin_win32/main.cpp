#include <windows.h>

#include <exception>

#include "admin_win32/form3.h"
#include "admin_win32/message_boxes.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
  vantrel::ModalMessageBoxes messages;
  try {
    vantrel::TForm3 form(messages);
    // A window that could not load the settings has told the user why; it is never shown.
    if (form.TerminationRequested()) return form.ExitCode();
    ::ShowWindow(form.Form3, show);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (::IsDialogMessageW(form.Form3, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    return form.ExitCode();
  } catch (const std::exception& error) {
    messages.Show(nullptr, error.what());
  }
  return 1;
}
