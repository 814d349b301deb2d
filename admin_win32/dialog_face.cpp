#include "admin_win32/dialog_face.h"

namespace vantrel {

bool PumpDialogMessages(HWND dialog) {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return true;
    }
    if (dialog != nullptr && ::IsDialogMessageW(dialog, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return false;
}

void DialogFace::ShowMessage(const std::string& text) { messages_.Show(window_, text); }

void DialogFace::ProcessMessages() { PumpDialogMessages(window_); }

void DialogFace::Sleep(std::chrono::milliseconds duration) {
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(duration.count());
  for (;;) {
    if (PumpDialogMessages(window_)) return;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

}  // namespace vantrel
