#include "admin_win32/controls.h"

#include <algorithm>

#include "admin_core/admin_settings.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel {

std::string ControlText(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  const int length = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return platform::WideToUtf8(text);
}

void SetControlText(HWND control, const std::string& text) {
  ::SetWindowTextW(control, platform::Utf8ToWide(text).c_str());
}

std::int32_t SpinValue(HWND edit) {
  std::int64_t value = 0;
  for (const char c : ControlText(edit)) {
    if (c < '0' || c > '9') continue;
    value = std::min<std::int64_t>(value * 10 + (c - '0'), kFieldMaximum);
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kFieldMinimum, kFieldMaximum));
}

void SetSpinValue(HWND edit, std::int32_t value) {
  SetControlText(edit, std::to_string(std::clamp(value, kFieldMinimum, kFieldMaximum)));
}

}  // namespace vantrel
