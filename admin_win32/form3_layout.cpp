// The dialog items of each value and where every control sits, in pixels, by the settings
// form's grid: the resource script places them in dialog units, which follow the font. The
// program is aware of the system's DPI, so the grid's pixels (designed at 96 DPI) are scaled
// by DPI/96, as the font is.
#include <windows.h>

#include <commctrl.h>

#include <array>
#include <stdexcept>

#include "admin_win32/form3.h"
#include "admin_win32/resource.h"

namespace vantrel {

namespace {

// The label and the control of a value on its page, and the up-down control beside a spin
// edit.
struct FieldItems {
  SettingId id;
  int label;
  int control;
  int spin = 0;
};
constexpr std::array<FieldItems, kConsoleSettingCount> kFieldItems{{
    {SettingId::URLCheck, IDC_LABEL1, IDC_SURLCHECK},
    {SettingId::URLUpdate, IDC_LABEL2, IDC_SURLUPDATE},
    {SettingId::URLUpdate6, IDC_LABEL3, IDC_SURLUPDATE6},
    {SettingId::URLUsername, IDC_LABEL4, IDC_SURLUSERNAME},
    {SettingId::URLPassword, IDC_LABEL5, IDC_SURLPASSWORD},
    {SettingId::CheckInterval, IDC_LABEL6, IDC_SCHECKINTERVAL, IDC_SCHECKINTERVAL_SPIN},
    {SettingId::CheckForce, IDC_LABEL7, IDC_SCHECKFORCE, IDC_SCHECKFORCE_SPIN},
    {SettingId::LogLevel, IDC_LABEL8, IDC_COMBOBOX1},
    {SettingId::LogDir, IDC_LABEL9, IDC_SLOGDIR},
    {SettingId::LogFile, IDC_LABEL10, IDC_SLOGFILE},
    {SettingId::LogSize, IDC_LABEL11, IDC_SLOGSIZE, IDC_SLOGSIZE_SPIN},
    {SettingId::SmtpHost, IDC_LABEL15, IDC_SSMTPHOST},
    {SettingId::SmtpPort, IDC_LABEL20, IDC_SSMTPPORT, IDC_SSMTPPORT_SPIN},
    {SettingId::SmtpUsername, IDC_LABEL17, IDC_SSMTPUSERNAME},
    {SettingId::SmtpPassword, IDC_LABEL19, IDC_SSMTPPASSWORD},
    {SettingId::SmtpFrom, IDC_LABEL18, IDC_SSMTPFROM},
    {SettingId::SmtpSubject, IDC_LABEL16, IDC_SSMTPSUBJECT},
}};

const FieldItems& ItemsOf(SettingId id) {
  for (const FieldItems& items : kFieldItems) {
    if (items.id == id) return items;
  }
  throw std::logic_error("no control shows " + std::string(Setting(id).name));
}

int SystemDpi() {
  static const int dpi = [] {
    const HDC screen = ::GetDC(nullptr);
    const int found = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return found > 0 ? found : 96;
  }();
  return dpi;
}

int Scaled(int designed) { return ::MulDiv(designed, SystemDpi(), 96); }
int Designed(int scaled) { return ::MulDiv(scaled, 96, SystemDpi()); }

// The outer size of `window` for the client area as designed.
SIZE DesignedWindowSize(HWND window) {
  RECT frame{0, 0, Scaled(kFormWidth), Scaled(kFormHeight)};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void Move(HWND window, int left, int top, int width, int height) {
  ::SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Move(HWND window, const PixelRect& place) {
  Move(window, Scaled(place.left), Scaled(place.top), Scaled(place.width), Scaled(place.height));
}

}  // namespace

HWND TForm3::Page(FormTab tab) const {
  switch (tab) {
    case FormTab::DdnsApi:
      return TabSheet1;
    case FormTab::Logging:
      return TabSheet2;
    case FormTab::Email:
      return TabSheet3;
    case FormTab::About:
      return TabSheet4;
  }
  return nullptr;
}

HWND TForm3::ControlOf(SettingId id) const {
  return ::GetDlgItem(Page(PlaceOf(id).tab), ItemsOf(id).control);
}

void TForm3::prepareControls() {
  // Opens centred on the work area of its screen.
  const SIZE size = DesignedWindowSize(Form3);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(Form3, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  ::SetWindowPos(Form3, nullptr, work.left + (work.right - work.left - size.cx) / 2,
                 work.top + (work.bottom - work.top - size.cy) / 2, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  for (const FieldItems& items : kFieldItems) {
    const FieldPlace& place = PlaceOf(items.id);
    const HWND page = Page(place.tab);
    Move(::GetDlgItem(page, items.label), place.label);
    const HWND control = ::GetDlgItem(page, items.control);
    Move(control, place.control);
    if (items.spin == 0) continue;
    // The up-down control goes back to the edit's right end once the edit has its place.
    const HWND spin = ::GetDlgItem(page, items.spin);
    ::SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(control), 0);
    ::SendMessageW(spin, UDM_SETRANGE32, kFieldMinimum, kFieldMaximum);
  }
  Move(Button3, kTestButtonPlace);
  Move(Button5, kProviderButtonPlace);
  layOut();
}

void TForm3::layOut() {
  RECT client;
  ::GetClientRect(Form3, &client);
  const FrameLayout frame = FrameFor(Designed(client.right), Designed(client.bottom));
  Move(PageControl1, frame.pageControl);
  Move(Button1, frame.save);
  Move(Button4, frame.apply);
  Move(Button2, frame.cancel);

  // Each tab fills the page control's display area; the About text fills its tab.
  RECT area;
  ::GetWindowRect(PageControl1, &area);
  ::MapWindowPoints(nullptr, Form3, reinterpret_cast<POINT*>(&area), 2);
  ::SendMessageW(PageControl1, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (HWND tab : {TabSheet1, TabSheet2, TabSheet3, TabSheet4}) {
    Move(tab, area.left, area.top, area.right - area.left, area.bottom - area.top);
  }
  Move(RichEdit1, 0, 0, area.right - area.left, area.bottom - area.top);
}

void TForm3::limitSize(MINMAXINFO& limits) const {
  // Never smaller than designed, so that the buttons never slide over the tabs.
  const SIZE size = DesignedWindowSize(Form3);
  limits.ptMinTrackSize = {size.cx, size.cy};
}

}  // namespace vantrel
