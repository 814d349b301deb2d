#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace vantrel {

// A control's text as UTF-8, and back.
std::string ControlText(HWND control);
void SetControlText(HWND control, const std::string& text);

// The number in a spin edit (the edit beside its up-down control): whole numbers from 0 to
// 99999; what the edit holds beyond that range counts as the nearest end, no digits as 0.
std::int32_t SpinValue(HWND edit);
void SetSpinValue(HWND edit, std::int32_t value);

// Shows the hourglass while it lives and then the cursor shown before.
class WaitCursor {
 public:
  WaitCursor() : previous_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { ::SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// Keeps a button disabled while it lives.
class DisabledButton {
 public:
  explicit DisabledButton(HWND button) : button_(button) { ::EnableWindow(button_, FALSE); }
  ~DisabledButton() { ::EnableWindow(button_, TRUE); }
  DisabledButton(const DisabledButton&) = delete;
  DisabledButton& operator=(const DisabledButton&) = delete;

 private:
  HWND button_;
};

}  // namespace vantrel
