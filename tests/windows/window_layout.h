#pragma once

#include <string>
#include <vector>

#include "admin_win32/form3.h"

namespace vantrel::test {

// What a user would see cut off in the window as the system's DPI lays it out: a label whose
// text is wider or taller than the label, a control that reaches outside its tab, a button
// outside the window's client area. Empty when nothing is.
std::vector<std::string> LayoutProblems(const TForm3& form);

// The DPI the window is laid out for.
int WindowDpi();

}  // namespace vantrel::test
