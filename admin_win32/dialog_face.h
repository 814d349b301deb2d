#pragma once

#include <windows.h>

#include "admin_core/admin_face.h"
#include "admin_win32/message_boxes.h"

namespace vantrel {

// Hands the window's pending messages to their dialogs; true when WM_QUIT was among them
// (it is posted again for the outermost loop).
bool PumpDialogMessages(HWND dialog);

// The dialog as the core's face: messages in modal boxes over it, waits with its messages
// handled.
class DialogFace : public AdminFace {
 public:
  explicit DialogFace(MessageBoxes& messages) : messages_(messages) {}
  void SetWindow(HWND window) { window_ = window; }

  void ShowMessage(const std::string& text) override;
  void ProcessMessages() override;
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  MessageBoxes& messages_;
  HWND window_ = nullptr;
};

}  // namespace vantrel
