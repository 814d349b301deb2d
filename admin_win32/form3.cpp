#include "admin_win32/form3.h"

#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include <array>
#include <stdexcept>

#include "admin_core/about_text.h"
#include "admin_core/log_level.h"
#include "admin_win32/controls.h"
#include "admin_win32/resource.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel {

namespace {

HWND CreatePage(HWND form, int resource, DLGPROC procedure, TForm3* owner, const wchar_t* caption,
                int index) {
  HWND page = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), form,
                                   procedure, reinterpret_cast<LPARAM>(owner));
  if (page == nullptr) throw std::runtime_error("cannot create the window's tabs");
  // The tab's own background behind the controls, where the system draws themes.
  ::EnableThemeDialogTexture(page, ETDT_ENABLETAB);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(caption);
  ::SendMessageW(::GetDlgItem(form, IDC_PAGECONTROL1), TCM_INSERTITEMW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
  return page;
}

std::string AboutText() {
  std::string text;
  for (const std::string& paragraph : AboutParagraphs()) {
    if (!text.empty()) text += "\r\n";
    text += paragraph;
  }
  return text;
}

}  // namespace

TForm3::TForm3(MessageBoxes& messages) : view_(MakeForm3View(messages, *this)) {
  buildWindow();
  form_.Load();
}

TForm3::~TForm3() {
  if (Form3 != nullptr) ::DestroyWindow(Form3);
}

void TForm3::buildWindow() {
  // The classes of the tab and up-down controls the dialogs hold.
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                     ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&classes);
  Form3 = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FORM3), nullptr,
                               &TForm3::FormProc, reinterpret_cast<LPARAM>(this));
  if (Form3 == nullptr) {
    throw std::runtime_error("cannot create the window: " +
                             platform::Win32ErrorText(::GetLastError()));
  }
  for (const auto& [size, which] : {std::pair{SM_CXSMICON, ICON_SMALL}, {SM_CXICON, ICON_BIG}}) {
    const int pixels = ::GetSystemMetrics(size);
    const HANDLE icon = ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_VANTREL),
                                     IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR);
    ::SendMessageW(Form3, WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(icon));
  }
  Button1 = ::GetDlgItem(Form3, IDC_BUTTON1);
  Button2 = ::GetDlgItem(Form3, IDCANCEL);
  Button4 = ::GetDlgItem(Form3, IDC_BUTTON4);
  PageControl1 = ::GetDlgItem(Form3, IDC_PAGECONTROL1);
  TabSheet1 = CreatePage(Form3, IDD_TABSHEET1, &TForm3::PageProc, this, L"DDNS API", 0);
  TabSheet2 = CreatePage(Form3, IDD_TABSHEET2, &TForm3::PageProc, this, L"Logging", 1);
  TabSheet3 = CreatePage(Form3, IDD_TABSHEET3, &TForm3::PageProc, this, L"Email", 2);
  TabSheet4 = CreatePage(Form3, IDD_TABSHEET4, &TForm3::PageProc, this, L"About", 3);
  // The tabs come right after the page control in the keyboard order, before Apply.
  for (HWND tab : {TabSheet4, TabSheet3, TabSheet2, TabSheet1}) {
    ::SetWindowPos(tab, PageControl1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  findControls();
  prepareControls();
  ShowTab(0);
}

void TForm3::findControls() {
  sURLCheck = ControlOf(SettingId::URLCheck);
  sURLUpdate = ControlOf(SettingId::URLUpdate);
  sURLUpdate6 = ControlOf(SettingId::URLUpdate6);
  sURLUsername = ControlOf(SettingId::URLUsername);
  sURLPassword = ControlOf(SettingId::URLPassword);
  sCheckInterval = ControlOf(SettingId::CheckInterval);
  sCheckForce = ControlOf(SettingId::CheckForce);
  ComboBox1 = ControlOf(SettingId::LogLevel);
  sLogDir = ControlOf(SettingId::LogDir);
  sLogFile = ControlOf(SettingId::LogFile);
  sLogSize = ControlOf(SettingId::LogSize);
  sSmtpHost = ControlOf(SettingId::SmtpHost);
  sSmtpPort = ControlOf(SettingId::SmtpPort);
  sSmtpUsername = ControlOf(SettingId::SmtpUsername);
  sSmtpPassword = ControlOf(SettingId::SmtpPassword);
  sSmtpFrom = ControlOf(SettingId::SmtpFrom);
  sSmtpSubject = ControlOf(SettingId::SmtpSubject);
  Button3 = ::GetDlgItem(TabSheet3, IDC_BUTTON3);
  Button5 = ::GetDlgItem(TabSheet1, IDC_BUTTON5);
  RichEdit1 = ::GetDlgItem(TabSheet4, IDC_RICHEDIT1);

  for (HWND password : {sURLPassword, sSmtpPassword}) {
    ::SendMessageW(password, EM_SETPASSWORDCHAR, L'*', 0);
  }
  for (const std::string_view name : kLogLevelNames) {
    ::SendMessageW(ComboBox1, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(platform::Utf8ToWide(name).c_str()));
  }
  ::SendMessageW(ComboBox1, CB_SETCURSEL, 0, 0);
  for (HWND spin : {sCheckInterval, sCheckForce, sLogSize, sSmtpPort}) SetSpinValue(spin, 0);
  SetControlText(RichEdit1, AboutText());
}

void TForm3::ShowTab(int index) {
  ::SendMessageW(PageControl1, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  const std::array tabs{TabSheet1, TabSheet2, TabSheet3, TabSheet4};
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
    ::ShowWindow(tabs[static_cast<std::size_t>(i)], i == index ? SW_SHOW : SW_HIDE);
  }
}

void TForm3::SetWaitCursor(bool busy) {
  busy_ = busy;
  if (busy) {
    previous_cursor_ = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  } else {
    ::SetCursor(previous_cursor_);
  }
}

INT_PTR CALLBACK TForm3::FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    reinterpret_cast<TForm3*>(lparam)->Form3 = window;
    return TRUE;
  }
  auto* form = reinterpret_cast<TForm3*>(::GetWindowLongPtrW(window, DWLP_USER));
  return form == nullptr ? FALSE : form->handleFormMessage(message, wparam, lparam);
}

INT_PTR CALLBACK TForm3::PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    return FALSE;
  }
  auto* form = reinterpret_cast<TForm3*>(::GetWindowLongPtrW(window, DWLP_USER));
  if (form != nullptr && message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
    return form->handleCommand(LOWORD(wparam)) ? TRUE : FALSE;
  }
  return FALSE;
}

INT_PTR TForm3::handleFormMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      return HIWORD(wparam) == BN_CLICKED && handleCommand(LOWORD(wparam)) ? TRUE : FALSE;
    case WM_CLOSE:
      // Closing asks the program to end, like Cancel; a running save or test finishes first.
      Button2Click();
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->idFrom == IDC_PAGECONTROL1 && header->code == TCN_SELCHANGE) {
        ShowTab(static_cast<int>(::SendMessageW(PageControl1, TCM_GETCURSEL, 0, 0)));
        return TRUE;
      }
      return FALSE;
    }
    case WM_SIZE:
      if (TabSheet4 != nullptr) layOut();
      return TRUE;
    case WM_GETMINMAXINFO:
      limitSize(*reinterpret_cast<MINMAXINFO*>(lparam));
      return TRUE;
    case WM_SETCURSOR:
      // Every control asks its parents first, so this holds over the whole window.
      if (!busy_) return FALSE;
      ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      ::SetWindowLongPtrW(Form3, DWLP_MSGRESULT, TRUE);
      return TRUE;
    default:
      return FALSE;
  }
}

bool TForm3::handleCommand(int id) {
  switch (id) {
    case IDC_BUTTON1:
      Button1Click();
      return true;
    case IDCANCEL:  // the Cancel button and Esc
      Button2Click();
      return true;
    case IDC_BUTTON3:
      Button3Click();
      return true;
    case IDC_BUTTON4:
      Button4Click();
      return true;
    case IDC_BUTTON5:
      Button5Click();
      return true;
    case IDOK:  // Enter in an edit: nothing, as the window has no default button
      return true;
    default:
      return false;
  }
}

void TForm3::SetServiceWaitLimits(std::chrono::milliseconds wait, std::chrono::milliseconds sleep) {
  form_.SetServiceWaitLimits({wait, sleep});
}

}  // namespace vantrel
