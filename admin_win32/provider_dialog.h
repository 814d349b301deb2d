#pragma once

#include <windows.h>

#include <vector>

#include "admin_core/provider_setup.h"

namespace vantrel {

// The provider chooser of the DDNS tab (IDD_PROVIDER): a provider, the host name, the user
// name where the provider takes one, and the secret, each with what the chosen provider means
// by it. OK hands the choice back; the settings form decides what becomes of it.
class ProviderDialog {
 public:
  // `providers` must outlive the dialog; `choice` is what it shows to start with.
  ProviderDialog(const std::vector<Provider>& providers, const ProviderChoice& choice);
  ProviderDialog(const ProviderDialog&) = delete;
  ProviderDialog& operator=(const ProviderDialog&) = delete;
  ~ProviderDialog();

  // Shows the dialog over `owner` and returns once the user has closed it: true for OK.
  bool RunModal(HWND owner);
  // Shows it without a message loop of its own, so that a test can fill it in; Press() ends it.
  HWND Open(HWND owner);
  // As a click on OK or Cancel (IDOK, IDCANCEL) of an open dialog; true once OK closed it.
  bool Press(int button);

  // The dialog while it is open.
  HWND Window() const { return window_; }
  // What the user gave, once OK closed the dialog.
  const ProviderChoice& Choice() const { return choice_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR handleMessage(UINT message, WPARAM wparam);
  void fillControls();
  // The fields and their hints as the provider chosen takes them.
  void showProvider();
  void readChoice();
  void close(int button);

  const std::vector<Provider>& providers_;
  ProviderChoice choice_;
  HWND window_ = nullptr;
  bool modal_ = false;
  bool accepted_ = false;
};

}  // namespace vantrel
