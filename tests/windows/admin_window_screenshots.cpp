// Takes a picture of each tab of the Windows settings window, as BMP files, for
// scripts/screenshots-windows. Usage: admin_window_screenshots OUTPUT_FOLDER
#include <windows.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "admin_win32/form3.h"
#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "platform/settings/settings_file.h"
#include "tests/support/temp_root.h"
#include "tests/windows/window_picture.h"

namespace {

using vantrel::platform::StoredValue;

class NoMessages : public vantrel::MessageBoxes {
 public:
  void Show(HWND, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool Ask(HWND, vantrel::ProviderDialog&) override { return false; }  // never opened here
};

// What the window is shown with: a filled-in key, as a user would have it.
void PrepareKey(const std::filesystem::path& key) {
  const std::string url4 = "https://dyn.example.net/nic/update?hostname=home.example.net&myip=%IP%";
  const std::string url6 = "https://dyn.example.net/nic/update?hostname=home.example.net&myip=%IP%";
  const auto stored = [&](std::string_view password) {
    return vantrel::CipherTextToStoredText(
        vantrel::TransformPassword(password, vantrel::PasswordKeyMaterial(url4, url6), true));
  };
  vantrel::platform::EnsureSettingsFile(key);
  vantrel::platform::UpdateSettingsFile(
      key, {{"URLUpdate", StoredValue::String(url4)},
            {"URLUpdate6", StoredValue::String(url6)},
            {"URLUsername", StoredValue::String("home")},
            {"URLPassword", StoredValue::String(stored("secret"))},
            {"CheckInterval", StoredValue::Integer(10)},
            {"CheckForce", StoredValue::Integer(24)},
            {"SmtpHost", StoredValue::String("mail.example.net")},
            {"SmtpPort", StoredValue::Integer(587)},
            {"SmtpUsername", StoredValue::String("notify")},
            {"SmtpPassword", StoredValue::String(stored("mailpass"))},
            {"SmtpFrom", StoredValue::String("admin@example.net")},
            {"SmtpSubject", StoredValue::String("Address changed")},
            {"LogDir", StoredValue::String("C:\\Windows\\Temp\\Vantrel\\")},
            {"LogFile", StoredValue::String("vantrel.log")},
            {"LogSize", StoredValue::Integer(1024)},
            {"LogLevel", StoredValue::Integer(3)}});
}

void Settle(HWND window) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const ULONGLONG until = ::GetTickCount64() + 500;
  while (::GetTickCount64() < until) {
    vantrel::PumpDialogMessages(window);
    ::Sleep(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: admin_window_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  vantrel::test::TempRoot root;
  PrepareKey(root.SettingsFile());
  NoMessages messages;
  vantrel::TForm3 form(messages);
  ::SetWindowPos(form.Form3, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
  ::ShowWindow(form.Form3, SW_SHOW);
  const std::array names{"tab1-ddns-api", "tab2-logging", "tab3-email", "tab4-about"};
  for (int tab = 0; tab < static_cast<int>(names.size()); ++tab) {
    form.ShowTab(tab);
    Settle(form.Form3);
    const auto file =
        folder / (std::string("windows-") + names[static_cast<std::size_t>(tab)] + ".bmp");
    if (!vantrel::test::SaveWindow(form.Form3, file)) {
      std::fprintf(stderr, "cannot take %s\n", file.string().c_str());
      return 1;
    }
  }
  return 0;
}
