#include "admin_win32/form3_view.h"

#include <commctrl.h>

#include "admin_win32/controls.h"
#include "admin_win32/form3.h"
#include "admin_win32/resource.h"

namespace vantrel {

namespace {

// -1 or +1 for the keys that switch tabs, 0 for any other.
int TabStep(const MSG& message) {
  if (message.message != WM_KEYDOWN || (::GetKeyState(VK_CONTROL) & 0x8000) == 0) return 0;
  switch (message.wParam) {
    case VK_TAB:
      return (::GetKeyState(VK_SHIFT) & 0x8000) != 0 ? -1 : 1;
    case VK_NEXT:
      return 1;
    case VK_PRIOR:
      return -1;
    default:
      return 0;
  }
}

}  // namespace

bool HandleDialogMessage(HWND dialog, MSG& message) {
  if (dialog == nullptr) return false;
  const int step = TabStep(message);
  if (step != 0 && (message.hwnd == dialog || ::IsChild(dialog, message.hwnd))) {
    const HWND tabs = ::GetDlgItem(dialog, IDC_PAGECONTROL1);
    const auto count = static_cast<int>(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    const auto current = static_cast<int>(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
    ::SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>((current + step + count) % count), 0);
    // As a click on the tab tells the window.
    NMHDR header{tabs, static_cast<UINT_PTR>(IDC_PAGECONTROL1), static_cast<UINT>(TCN_SELCHANGE)};
    ::SendMessageW(dialog, WM_NOTIFY, IDC_PAGECONTROL1, reinterpret_cast<LPARAM>(&header));
    return true;
  }
  return ::IsDialogMessageW(dialog, &message) != FALSE;
}

bool PumpDialogMessages(HWND dialog) {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return true;
    }
    if (HandleDialogMessage(dialog, message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return false;
}

namespace {

class Form3View : public SettingsView {
 public:
  Form3View(MessageBoxes& messages, TForm3& window) : messages_(messages), window_(window) {}

  std::string Text(SettingId id) const override { return ControlText(window_.ControlOf(id)); }
  void SetText(SettingId id, const std::string& text) override {
    SetControlText(window_.ControlOf(id), text);
  }
  std::int32_t Number(SettingId id) const override { return SpinValue(window_.ControlOf(id)); }
  std::string NumberText(SettingId id) const override { return ControlText(window_.ControlOf(id)); }
  void SetNumber(SettingId id, std::int32_t number) override {
    SetSpinValue(window_.ControlOf(id), number);
  }

  std::string LevelText() const override { return ControlText(window_.ComboBox1); }
  void SelectLevel(std::optional<std::size_t> item) override {
    ::SendMessageW(window_.ComboBox1, CB_SETCURSEL,
                   item ? static_cast<WPARAM>(*item) : static_cast<WPARAM>(-1), 0);
  }

  bool AskProvider(const std::vector<Provider>& providers, ProviderChoice& choice) override {
    ProviderDialog dialog(providers, choice);
    if (!messages_.Ask(window_.Form3, dialog)) return false;
    choice = dialog.Choice();
    return true;
  }

  void SetSaving(bool saving) override {
    ::EnableWindow(window_.Button1, saving ? FALSE : TRUE);
    ::EnableWindow(window_.Button4, saving ? FALSE : TRUE);
  }
  void SetBusy(bool busy) override { window_.SetWaitCursor(busy); }
  void EndProgram() override { ::PostQuitMessage(0); }

  void ShowMessage(const std::string& text) override { messages_.Show(window_.Form3, text); }
  void ProcessMessages() override { PumpDialogMessages(window_.Form3); }
  void Sleep(std::chrono::milliseconds duration) override {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(duration.count());
    for (;;) {
      if (PumpDialogMessages(window_.Form3)) return;
      const ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) return;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                  QS_ALLINPUT);
    }
  }

 private:
  MessageBoxes& messages_;
  TForm3& window_;
};

}  // namespace

std::unique_ptr<SettingsView> MakeForm3View(MessageBoxes& messages, TForm3& window) {
  return std::make_unique<Form3View>(messages, window);
}

}  // namespace vantrel
