#include "admin_win32/form3_view.h"

#include "admin_win32/controls.h"
#include "admin_win32/form3.h"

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

namespace {

class Form3View : public SettingsView {
 public:
  Form3View(MessageBoxes& messages, TForm3& window) : messages_(messages), window_(window) {}

  std::string Text(SettingId id) const override { return ControlText(window_.ControlOf(id)); }
  void SetText(SettingId id, const std::string& text) override {
    SetControlText(window_.ControlOf(id), text);
  }
  std::int32_t Number(SettingId id) const override { return SpinValue(window_.ControlOf(id)); }
  void SetNumber(SettingId id, std::int32_t number) override {
    SetSpinValue(window_.ControlOf(id), number);
  }

  std::string LevelText() const override { return ControlText(window_.ComboBox1); }
  void SelectLevel(std::optional<std::size_t> item) override {
    ::SendMessageW(window_.ComboBox1, CB_SETCURSEL,
                   item ? static_cast<WPARAM>(*item) : static_cast<WPARAM>(-1), 0);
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
