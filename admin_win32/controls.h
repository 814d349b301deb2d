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

}  // namespace vantrel
