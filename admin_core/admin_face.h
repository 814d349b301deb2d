#pragma once

#include <chrono>
#include <string>

namespace vantrel {

// What the core needs of a face (a window, a dialog, a terminal) while a sequence runs.
class AdminFace {
 public:
  virtual ~AdminFace() = default;
  // Tells the user `text` and returns once it has been taken in (a modal box is closed).
  virtual void ShowMessage(const std::string& text) = 0;
  // Handles what is pending (repaints, clicks) without waiting.
  virtual void ProcessMessages() = 0;
  // Waits `duration` with the face live.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace vantrel
