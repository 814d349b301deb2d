// Presses a button of the Windows settings window over this machine's own settings key and
// service, for the service system test under Wine: the window is shown, the button gets a
// click (BM_CLICK, so the dialog's own command path runs), every message box is answered at
// once and its text printed, and the program ends when the window asks it to.
//
//   admin_window_driver save   Save: writes the key, restarts the service, closes the window
//   admin_window_driver test   Test on the e-mail tab, then Cancel once its answer is shown
//
// Prints "closed" when the window ended the program itself; exits 1 when it did not within
// 150 s (the restart's two waits last at most 60 s each).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "admin_win32/form3.h"

namespace {

constexpr UINT kWatchdogMilliseconds = 150000;

// Prints each message; after the mail test's answer it closes the window as a user would.
class AnsweredMessages : public vantrel::MessageBoxes {
 public:
  explicit AnsweredMessages(bool close_after) : close_after_(close_after) {}
  void Show(HWND owner, const std::string& text) override {
    std::printf("message: %s\n", text.c_str());
    std::fflush(stdout);
    if (close_after_ && owner != nullptr) ::PostMessageW(owner, WM_CLOSE, 0, 0);
  }

 private:
  bool close_after_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool save = argc == 2 && std::strcmp(argv[1], "save") == 0;
  const bool test = argc == 2 && std::strcmp(argv[1], "test") == 0;
  if (!save && !test) {
    std::fprintf(stderr, "usage: admin_window_driver save|test\n");
    return 2;
  }
  try {
    AnsweredMessages messages(test);
    vantrel::TForm3 form(messages);
    if (form.TerminationRequested()) return 1;
    ::ShowWindow(form.Form3, SW_SHOW);
    if (test) form.ShowTab(2);
    ::PostMessageW(save ? form.Button1 : form.Button3, BM_CLICK, 0, 0);
    const UINT_PTR watchdog = ::SetTimer(nullptr, 0, kWatchdogMilliseconds, nullptr);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.wParam == watchdog) {
        std::printf("the window did not end the program\n");
        return 1;
      }
      if (::IsDialogMessageW(form.Form3, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  } catch (const std::exception& error) {
    std::printf("error: %s\n", error.what());
    return 1;
  }
  std::printf("closed\n");
  return 0;
}
