// Presses a button of the Windows settings window over this machine's own settings key and
// service, for the service system test under Wine: the window is shown, the button gets a
// click (BM_CLICK, so the dialog's own command path runs), every message box is answered at
// once and its text printed, and the program ends when the window asks it to.
//
//   admin_window_driver save   Save: writes the key, restarts the service, closes the window
//   admin_window_driver test   Test on the e-mail tab, then Cancel once its answer is shown
//   admin_window_driver layout lists what the display's DPI leaves clipped or outside its tab
//
// Prints how long the press took until the window ended the program, and "closed" when the
// window ended it itself; exits 1 when it did not within
// 150 s (the restart's two waits last at most 60 s each).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "admin_win32/form3.h"
#include "tests/windows/window_layout.h"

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
  bool Ask(HWND, vantrel::ProviderDialog&) override { return false; }  // never opened here

 private:
  bool close_after_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool save = argc == 2 && std::strcmp(argv[1], "save") == 0;
  const bool test = argc == 2 && std::strcmp(argv[1], "test") == 0;
  const bool layout = argc == 2 && std::strcmp(argv[1], "layout") == 0;
  if (!save && !test && !layout) {
    std::fprintf(stderr, "usage: admin_window_driver save|test|layout\n");
    return 2;
  }
  try {
    AnsweredMessages messages(test);
    vantrel::TForm3 form(messages);
    if (form.TerminationRequested()) return 1;
    ::ShowWindow(form.Form3, SW_SHOW);
    if (layout) {
      const std::vector<std::string> problems = vantrel::test::LayoutProblems(form);
      for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
      std::printf("%zu layout problems at %d DPI\n", problems.size(), vantrel::test::WindowDpi());
      return problems.empty() ? 0 : 1;
    }
    if (test) form.ShowTab(2);
    const ULONGLONG pressed = ::GetTickCount64();
    ::PostMessageW(save ? form.Button1 : form.Button3, BM_CLICK, 0, 0);
    const UINT_PTR watchdog = ::SetTimer(nullptr, 0, kWatchdogMilliseconds, nullptr);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.wParam == watchdog) {
        std::printf("the window did not end the program\n");
        return 1;
      }
      if (vantrel::HandleDialogMessage(form.Form3, message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    std::printf("pressed until closed: %llu ms\n", ::GetTickCount64() - pressed);
  } catch (const std::exception& error) {
    std::printf("error: %s\n", error.what());
    return 1;
  }
  std::printf("closed\n");
  return 0;
}
