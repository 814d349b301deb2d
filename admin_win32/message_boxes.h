#pragma once

#include <windows.h>

#include <string>

namespace vantrel {

// Every message of the window goes through this, so that tests can answer the boxes and the
// handlers run under test without blocking.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows `text` (UTF-8) with an OK button and returns once the user has closed it.
  virtual void Show(HWND owner, const std::string& text) = 0;
};

// The real thing: a modal message box captioned like the window.
class ModalMessageBoxes : public MessageBoxes {
 public:
  void Show(HWND owner, const std::string& text) override;
};

}  // namespace vantrel
