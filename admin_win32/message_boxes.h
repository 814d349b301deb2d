#pragma once

#include <windows.h>

#include <string>

#include "admin_win32/provider_dialog.h"

namespace vantrel {

// Every message and dialog of the window goes through this, so that tests can answer them and
// the handlers run under test without blocking.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows `text` (UTF-8) with an OK button and returns once the user has closed it.
  virtual void Show(HWND owner, const std::string& text) = 0;
  // Runs the chooser over `owner`; true when the user pressed OK.
  virtual bool Ask(HWND owner, ProviderDialog& dialog) = 0;
};

// The real thing: a modal message box captioned like the window.
class ModalMessageBoxes : public MessageBoxes {
 public:
  void Show(HWND owner, const std::string& text) override;
  bool Ask(HWND owner, ProviderDialog& dialog) override { return dialog.RunModal(owner); }
};

}  // namespace vantrel
