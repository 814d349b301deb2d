#pragma once

#include "admin_core/admin_face.h"
#include "admin_qt/message_boxes.h"

class QWidget;

namespace vantrel {

// The window as the core's face: messages in modal boxes over it, waits with its events
// handled.
class WindowFace : public AdminFace {
 public:
  WindowFace(MessageBoxes& messages, QWidget* window) : messages_(messages), window_(window) {}

  void ShowMessage(const std::string& text) override;
  void ProcessMessages() override;
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  MessageBoxes& messages_;
  QWidget* window_;
};

}  // namespace vantrel
