#include <windows.h>

#include <commctrl.h>

#include <exception>

#include "admin_win32/form3.h"
#include "admin_win32/message_boxes.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                     ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&classes);
  vantrel::ModalMessageBoxes messages;
  try {
    vantrel::TForm3 form(messages);
    // A window that could not load the settings has told the user why; it is never shown.
    if (form.TerminationRequested()) return 0;
    ::ShowWindow(form.Form3, show);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (::IsDialogMessageW(form.Form3, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  } catch (const std::exception& error) {
    messages.Show(nullptr, error.what());
  }
  return 0;
}
