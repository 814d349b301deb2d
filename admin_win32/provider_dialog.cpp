#include "admin_win32/provider_dialog.h"

#include <algorithm>

#include "admin_win32/controls.h"
#include "admin_win32/resource.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel {

ProviderDialog::ProviderDialog(const std::vector<Provider>& providers, const ProviderChoice& choice)
    : providers_(providers), choice_(choice) {}

ProviderDialog::~ProviderDialog() {
  if (window_ != nullptr && !modal_) ::DestroyWindow(window_);
}

bool ProviderDialog::RunModal(HWND owner) {
  modal_ = true;
  accepted_ = false;
  ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PROVIDER), owner,
                    &ProviderDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  return accepted_;
}

HWND ProviderDialog::Open(HWND owner) {
  modal_ = false;
  accepted_ = false;
  return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PROVIDER), owner,
                              &ProviderDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

bool ProviderDialog::Press(int button) {
  if (window_ != nullptr) {
    ::SendMessageW(window_, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window_, button)));
  }
  return accepted_;
}

INT_PTR CALLBACK ProviderDialog::DialogProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    auto* dialog = reinterpret_cast<ProviderDialog*>(lparam);
    dialog->window_ = window;
    dialog->fillControls();
    return TRUE;
  }
  auto* dialog = reinterpret_cast<ProviderDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
  return dialog == nullptr ? FALSE : dialog->handleMessage(message, wparam);
}

INT_PTR ProviderDialog::handleMessage(UINT message, WPARAM wparam) {
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wparam)) {
    case IDC_PROVIDER_LIST:
      if (HIWORD(wparam) == CBN_SELCHANGE) showProvider();
      return TRUE;
    case IDOK:
      readChoice();
      accepted_ = true;
      close(IDOK);
      return TRUE;
    case IDCANCEL:  // the button, Esc and the close box
      close(IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void ProviderDialog::fillControls() {
  const HWND list = ::GetDlgItem(window_, IDC_PROVIDER_LIST);
  for (const Provider& provider : providers_) {
    ::SendMessageW(list, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(platform::Utf8ToWide(provider.name).c_str()));
  }
  const std::size_t first = choice_.provider < providers_.size() ? choice_.provider : 0;
  ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(first), 0);
  SetControlText(::GetDlgItem(window_, IDC_PROVIDER_HOST), choice_.host);
  SetControlText(::GetDlgItem(window_, IDC_PROVIDER_USER), choice_.user);
  SetControlText(::GetDlgItem(window_, IDC_PROVIDER_SECRET), choice_.secret);
  showProvider();
}

void ProviderDialog::showProvider() {
  const auto index = ::SendMessageW(::GetDlgItem(window_, IDC_PROVIDER_LIST), CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<std::size_t>(index) >= providers_.size()) return;
  const Provider& provider = providers_[static_cast<std::size_t>(index)];
  ::EnableWindow(::GetDlgItem(window_, IDC_PROVIDER_HOST), provider.TakesHost() ? TRUE : FALSE);
  SetControlText(::GetDlgItem(window_, IDC_PROVIDER_HOST_HINT),
                 provider.TakesHost() ? provider.host : "This provider takes no host name.");
  ::EnableWindow(::GetDlgItem(window_, IDC_PROVIDER_USER), provider.TakesUser() ? TRUE : FALSE);
  SetControlText(::GetDlgItem(window_, IDC_PROVIDER_USER_HINT),
                 provider.TakesUser()             ? provider.login
                 : provider.BasicAuthentication() ? "The host name is the user name."
                                                  : "No user name: the secret goes into the URL.");
  SetControlText(::GetDlgItem(window_, IDC_PROVIDER_SECRET_HINT), provider.secret);
  SetControlText(::GetDlgItem(window_, IDC_PROVIDER_NOTE), provider.note);
}

void ProviderDialog::readChoice() {
  const auto index = ::SendMessageW(::GetDlgItem(window_, IDC_PROVIDER_LIST), CB_GETCURSEL, 0, 0);
  choice_.provider = static_cast<std::size_t>(std::max<LRESULT>(index, 0));
  const bool known = choice_.provider < providers_.size();
  // A field the provider does not take counts as empty, whatever it still shows.
  choice_.host = known && providers_[choice_.provider].TakesHost()
                     ? ControlText(::GetDlgItem(window_, IDC_PROVIDER_HOST))
                     : std::string();
  choice_.user = known && providers_[choice_.provider].TakesUser()
                     ? ControlText(::GetDlgItem(window_, IDC_PROVIDER_USER))
                     : std::string();
  choice_.secret = ControlText(::GetDlgItem(window_, IDC_PROVIDER_SECRET));
}

void ProviderDialog::close(int button) {
  if (modal_) {
    ::EndDialog(window_, button);
  } else {
    ::DestroyWindow(window_);
  }
  window_ = nullptr;
}

}  // namespace vantrel
