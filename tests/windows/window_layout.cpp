#include "tests/windows/window_layout.h"

#include <windows.h>

#include "admin_win32/controls.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel::test {

namespace {

RECT PlaceIn(HWND control, HWND parent) {
  RECT place;
  ::GetWindowRect(control, &place);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool IsLabel(HWND control) {
  wchar_t name[16] = {};
  ::GetClassNameW(control, name, 16);
  return ::lstrcmpiW(name, L"Static") == 0;
}

// Empty when the label's text, in its own font, fits its client area; else both sizes.
std::string Clipping(HWND label) {
  const std::wstring text = platform::Utf8ToWide(ControlText(label));
  const HDC context = ::GetDC(label);
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = ::SelectObject(context, font);
  SIZE extent{};
  ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(context, previous);
  ::ReleaseDC(label, context);
  RECT client;
  ::GetClientRect(label, &client);
  if (extent.cx <= client.right && extent.cy <= client.bottom) return {};
  return " (text " + std::to_string(extent.cx) + " x " + std::to_string(extent.cy) + " in " +
         std::to_string(client.right) + " x " + std::to_string(client.bottom) + ")";
}

}  // namespace

std::vector<std::string> LayoutProblems(const TForm3& form) {
  std::vector<std::string> problems;
  for (const FormTab tab : {FormTab::DdnsApi, FormTab::Logging, FormTab::Email, FormTab::About}) {
    const HWND page = form.Page(tab);
    RECT area;
    ::GetClientRect(page, &area);
    for (HWND control = ::GetWindow(page, GW_CHILD); control != nullptr;
         control = ::GetWindow(control, GW_HWNDNEXT)) {
      const std::string name = "control " + std::to_string(::GetDlgCtrlID(control)) + " \"" +
                               ControlText(control) + "\"";
      if (!Inside(PlaceIn(control, page), area))
        problems.push_back(name + " reaches outside its tab");
      if (const std::string clipping = IsLabel(control) ? Clipping(control) : "";
          !clipping.empty()) {
        problems.push_back(name + " is clipped" + clipping);
      }
    }
  }
  RECT client;
  ::GetClientRect(form.Form3, &client);
  for (HWND button : {form.Button1, form.Button2, form.Button4, form.PageControl1}) {
    if (!Inside(PlaceIn(button, form.Form3), client)) {
      problems.push_back("\"" + ControlText(button) + "\" reaches outside the window");
    }
  }
  return problems;
}

int WindowDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace vantrel::test
