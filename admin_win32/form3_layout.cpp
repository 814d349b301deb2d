// Where every control of the window sits, in pixels: the window as designed is 459 x 311;
// the page control and the buttons keep their distances to the right and bottom edges when
// it is resized.
#include <windows.h>

#include <commctrl.h>

#include <array>

#include "admin_win32/form3.h"
#include "admin_win32/resource.h"

namespace vantrel {

namespace {

constexpr int kClientWidth = 459;
constexpr int kClientHeight = 311;
constexpr RECT kPageControl{8, 8, 8 + 443, 8 + 257};
constexpr int kButtonTop = 278;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kSaveLeft = 192;
constexpr int kApplyLeft = 284;
constexpr int kCancelLeft = 376;

// Columns and rows inside a tab.
constexpr int kLabelLeft = 18;
constexpr int kControlLeft = 128;
constexpr int kWideEdit = 291;
constexpr int kNarrowEdit = 185;
constexpr int kRowHeight = 21;
constexpr int kLabelWidth = 108;
constexpr int kLabelHeight = 13;

constexpr int RowTop(int row) { return 24 + 32 * row; }

struct Place {
  int id;
  int left;
  int top;
  int width;
  int height;
};

constexpr Place Label(int id, int row, int left = kLabelLeft, int width = kLabelWidth) {
  return {id, left, RowTop(row) + 4, width, kLabelHeight};
}
constexpr Place Control(int id, int row, int width, int left = kControlLeft) {
  return {id, left, RowTop(row), width, kRowHeight};
}

constexpr std::array kDdnsTab{
    Label(IDC_LABEL1, 0),          Control(IDC_SURLCHECK, 0, kWideEdit),
    Label(IDC_LABEL2, 1),          Control(IDC_SURLUPDATE, 1, kWideEdit),
    Label(IDC_LABEL3, 2),          Control(IDC_SURLUPDATE6, 2, kWideEdit),
    Label(IDC_LABEL4, 3),          Control(IDC_SURLUSERNAME, 3, kNarrowEdit),
    Label(IDC_LABEL5, 4),          Control(IDC_SURLPASSWORD, 4, kNarrowEdit),
    Label(IDC_LABEL6, 5),          Control(IDC_SCHECKINTERVAL, 5, 51),
    Label(IDC_LABEL7, 5, 196, 94), Control(IDC_SCHECKFORCE, 5, 51, 292),
};
constexpr std::array kLoggingTab{
    Label(IDC_LABEL8, 0),  Control(IDC_COMBOBOX1, 0, 109),
    Label(IDC_LABEL9, 1),  Control(IDC_SLOGDIR, 1, kWideEdit),
    Label(IDC_LABEL10, 2), Control(IDC_SLOGFILE, 2, kWideEdit),
    Label(IDC_LABEL11, 3), Control(IDC_SLOGSIZE, 3, 61),
};
constexpr std::array kEmailTab{
    Label(IDC_LABEL15, 0),
    Control(IDC_SSMTPHOST, 0, kWideEdit),
    Label(IDC_LABEL20, 1),
    Control(IDC_SSMTPPORT, 1, 61),
    Label(IDC_LABEL17, 2),
    Control(IDC_SSMTPUSERNAME, 2, kNarrowEdit),
    Label(IDC_LABEL19, 3),
    Control(IDC_SSMTPPASSWORD, 3, kNarrowEdit),
    Label(IDC_LABEL18, 4),
    Control(IDC_SSMTPFROM, 4, kWideEdit),
    Label(IDC_LABEL16, 5),
    Control(IDC_SSMTPSUBJECT, 5, kWideEdit),
    Place{IDC_BUTTON3, 344, 118, kButtonWidth, kButtonHeight},
};

// The up-down control of each spin edit, on its tab, put back at the edit's right end once
// the edit has its place.
struct Spin {
  HWND TForm3::*tab;
  int spin;
  int edit;
};
constexpr std::array kSpins{
    Spin{&TForm3::TabSheet1, IDC_SCHECKINTERVAL_SPIN, IDC_SCHECKINTERVAL},
    Spin{&TForm3::TabSheet1, IDC_SCHECKFORCE_SPIN, IDC_SCHECKFORCE},
    Spin{&TForm3::TabSheet2, IDC_SLOGSIZE_SPIN, IDC_SLOGSIZE},
    Spin{&TForm3::TabSheet3, IDC_SSMTPPORT_SPIN, IDC_SSMTPPORT},
};

// The outer size of `window` for the client area as designed.
SIZE DesignedWindowSize(HWND window) {
  RECT frame{0, 0, kClientWidth, kClientHeight};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void Move(HWND window, int left, int top, int width, int height) {
  ::SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

template <std::size_t N>
void PlaceControls(HWND page, const std::array<Place, N>& places) {
  for (const Place& place : places) {
    Move(::GetDlgItem(page, place.id), place.left, place.top, place.width, place.height);
  }
}

}  // namespace

void TForm3::prepareControls() {
  const SIZE size = DesignedWindowSize(Form3);
  ::SetWindowPos(Form3, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceControls(TabSheet1, kDdnsTab);
  PlaceControls(TabSheet2, kLoggingTab);
  PlaceControls(TabSheet3, kEmailTab);
  for (const Spin& spin : kSpins) {
    HWND tab = this->*spin.tab;
    HWND control = ::GetDlgItem(tab, spin.spin);
    ::SendMessageW(control, UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(tab, spin.edit)),
                   0);
    ::SendMessageW(control, UDM_SETRANGE32, kFieldMinimum, kFieldMaximum);
  }
  layOut();
}

void TForm3::layOut() {
  RECT client;
  ::GetClientRect(Form3, &client);
  const int grow_x = client.right - kClientWidth;
  const int grow_y = client.bottom - kClientHeight;
  Move(PageControl1, kPageControl.left, kPageControl.top,
       kPageControl.right - kPageControl.left + grow_x,
       kPageControl.bottom - kPageControl.top + grow_y);
  Move(Button1, kSaveLeft + grow_x, kButtonTop + grow_y, kButtonWidth, kButtonHeight);
  Move(Button4, kApplyLeft + grow_x, kButtonTop + grow_y, kButtonWidth, kButtonHeight);
  Move(Button2, kCancelLeft + grow_x, kButtonTop + grow_y, kButtonWidth, kButtonHeight);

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
