// The Windows settings window, driven in-process: it needs a display (Xvfb under Wine).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "admin_win32/controls.h"
#include "admin_win32/form3.h"
#include "admin_win32/resource.h"
#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"
#include "platform/settings/settings_file.h"
#include "tests/support/temp_root.h"
#include "tests/windows/window_layout.h"

namespace vantrel {
namespace {

using platform::StoredValue;

constexpr char kUrl4[] = "https://dyn.example.net/update?host=home&ip=%IP%";
constexpr char kUrl6[] = "https://dyn.example.net/update6?ip=%IP%";

// Answers every box at once and keeps its text; the chooser is answered by `on_ask`, which
// opens and fills it as a user would (without one, it is cancelled).
class RecordedMessages : public MessageBoxes {
 public:
  void Show(HWND, const std::string& text) override { shown.push_back(text); }
  bool Ask(HWND owner, ProviderDialog& dialog) override { return on_ask && on_ask(owner, dialog); }
  std::vector<std::string> shown;
  std::function<bool(HWND, ProviderDialog&)> on_ask;
};

std::string Stored(std::string_view password) {
  return CipherTextToStoredText(
      TransformPassword(password, PasswordKeyMaterial(kUrl4, kUrl6), true));
}

// A key as the window and the service leave it, with a password that holds a NUL and bytes
// above 0x7F once enciphered, and values the window never touches.
platform::StoredValues PreparedKey() {
  return {
      {"URLCheck", StoredValue::String("http://check.example.net/")},
      {"URLUpdate", StoredValue::String(kUrl4)},
      {"URLUpdate6", StoredValue::String(kUrl6)},
      {"URLUsername", StoredValue::String("home")},
      {"URLPassword", StoredValue::String(Stored("url sécret"))},
      {"CheckInterval", StoredValue::Integer(15)},
      {"CheckForce", StoredValue::Integer(24)},
      {"SmtpHost", StoredValue::String("mail.example.net")},
      {"SmtpPort", StoredValue::Integer(587)},
      {"SmtpUsername", StoredValue::String("notify")},
      {"SmtpPassword", StoredValue::String(Stored("smtp-pass"))},
      {"SmtpFrom", StoredValue::String("admin@example.net")},
      {"SmtpSubject", StoredValue::String("DNS changed")},
      {"LogDir", StoredValue::String("C:\\Logs\\")},
      {"LogFile", StoredValue::String("vantrel.log")},
      {"LogSize", StoredValue::Integer(512)},
      {"LogLevel", StoredValue::Integer(4)},
      {"CurrIP", StoredValue::String("198.51.100.7")},
      {"Unknown", StoredValue::String("kept")},
  };
}

TEST(AdminWindow, ShowsThePreparedKeyAndSaveWritesEveryValueBackWithItsType) {
  test::TempRoot root;
  platform::EnsureSettingsFile(root.SettingsFile());
  platform::UpdateSettingsFile(root.SettingsFile(), PreparedKey());

  RecordedMessages messages;
  TForm3 form(messages);
  ASSERT_FALSE(form.TerminationRequested());
  // The service is not installed here: the restart is cut short, and the wait never long.
  form.SetServiceWaitLimits(std::chrono::milliseconds(100), std::chrono::milliseconds(10));

  EXPECT_EQ(ControlText(form.sURLPassword), "url sécret");
  EXPECT_EQ(ControlText(form.sSmtpPassword), "smtp-pass");
  EXPECT_EQ(ControlText(form.sURLUpdate), kUrl4);
  EXPECT_EQ(ControlText(form.sLogDir), "C:\\Logs\\");
  EXPECT_EQ(SpinValue(form.sSmtpPort), 587);
  EXPECT_EQ(ControlText(form.ComboBox1), "Verbose");
  EXPECT_EQ(::SendMessageW(form.sURLPassword, EM_GETPASSWORDCHAR, 0, 0), L'*');

  form.Button4Click();
  for (const std::string& text : messages.shown) {
    EXPECT_EQ(text.find("registry"), std::string::npos) << text;
  }

  const platform::StoredValues saved = platform::ReadSettingsFile(root.SettingsFile());
  const platform::StoredValues expected = PreparedKey();
  ASSERT_EQ(saved.size(), expected.size());
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(saved.contains(name));
    EXPECT_EQ(saved.at(name).kind, value.kind);
    EXPECT_EQ(saved.at(name).text, value.text);
    EXPECT_EQ(saved.at(name).number, value.number);
  }
}

TEST(AdminWindow, EditedControlsAreSavedAndAShortIntervalWarnsFirst) {
  test::TempRoot root;
  RecordedMessages messages;
  TForm3 form(messages);
  form.SetServiceWaitLimits(std::chrono::milliseconds(100), std::chrono::milliseconds(10));
  EXPECT_EQ(ControlText(form.ComboBox1), "None");
  EXPECT_EQ(SpinValue(form.sCheckInterval), 10);  // not stored yet: the service's default

  SetControlText(form.sURLUpdate6, kUrl6);
  SetControlText(form.sSmtpPassword, "typed");
  SetControlText(form.sCheckInterval, "9");
  SetControlText(form.sLogSize, "99999");
  SetControlText(form.ComboBox1, "verbose");
  form.Button4Click();

  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.front().rfind("WARNING: Setting the check interval below 10", 0), 0u);
  const platform::StoredValues saved = platform::ReadSettingsFile(root.SettingsFile());
  EXPECT_EQ(saved.size(), kConsoleSettingCount);
  EXPECT_EQ(saved.at("CheckInterval").number, 9);
  EXPECT_EQ(saved.at("LogSize").number, 99999);
  EXPECT_EQ(saved.at("LogLevel").number, 4);
  EXPECT_EQ(TransformPassword(StoredTextToCipherText(saved.at("SmtpPassword").text),
                              PasswordKeyMaterial("", kUrl6), false),
            "typed");
}

// While a save's restart or a mail test runs, messages are handled: a mouse move over any
// control must not take the wait cursor away.
TEST(AdminWindow, WaitCursorHoldsOverTheControlsWhileBusy) {
  test::TempRoot root;
  RecordedMessages messages;
  TForm3 form(messages);
  const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
  const auto mouse_moves_over = [](HWND control) {
    ::SendMessageW(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  };
  form.SetWaitCursor(true);
  for (HWND control : {form.sURLUpdate, form.Button1, form.Form3}) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    mouse_moves_over(control);
    EXPECT_EQ(::GetCursor(), wait);
  }
  form.SetWaitCursor(false);
  mouse_moves_over(form.sURLUpdate);
  EXPECT_NE(::GetCursor(), wait);
}

// Text in a number field that is not the number it would store is refused by the field's
// name, and nothing is written.
TEST(AdminWindow, NumberFieldsShowingOtherTextThanTheirNumberAreRefused) {
  for (const auto& [field, text, message] :
       {std::tuple{&TForm3::sSmtpPort, "1a2", "SMTP port: \"1a2\""},
        std::tuple{&TForm3::sLogSize, "123456", "Max log size (KB): \"123456\""}}) {
    SCOPED_TRACE(text);
    test::TempRoot root;
    RecordedMessages messages;
    TForm3 form(messages);
    SetControlText(form.*field, text);
    form.Button4Click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind(message, 0), 0u) << messages.shown[0];
    EXPECT_TRUE(platform::ReadSettingsFile(root.SettingsFile()).empty());
  }
}

// Centred at open; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp switch tabs from any
// control; no label clipped and every control inside its tab at this display's DPI.
TEST(AdminWindow, OpensCentredSwitchesTabsByKeyAndLaysOutUnclipped) {
  test::TempRoot root;
  RecordedMessages messages;
  TForm3 form(messages);
  ::ShowWindow(form.Form3, SW_SHOW);

  RECT window;
  ::GetWindowRect(form.Form3, &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(form.Form3, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  EXPECT_LE(std::abs((window.left + window.right) - (work.left + work.right)), 2);
  EXPECT_LE(std::abs((window.top + window.bottom) - (work.top + work.bottom)), 2);

  BYTE keys[256] = {};
  const auto press = [&](HWND focus, WPARAM key, bool shift) {
    keys[VK_CONTROL] = 0x80;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    ::SetKeyboardState(keys);
    MSG message{focus, WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_TRUE(HandleDialogMessage(form.Form3, message));
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
    return static_cast<int>(::SendMessageW(form.PageControl1, TCM_GETCURSEL, 0, 0));
  };
  EXPECT_EQ(press(form.sURLCheck, VK_TAB, false), 1);
  EXPECT_TRUE(::IsWindowVisible(form.TabSheet2));
  EXPECT_FALSE(::IsWindowVisible(form.TabSheet1));
  EXPECT_EQ(press(form.Button1, VK_NEXT, false), 2);
  EXPECT_EQ(press(form.sSmtpHost, VK_NEXT, false), 3);
  EXPECT_EQ(press(form.RichEdit1, VK_TAB, false), 0);  // round to the first
  EXPECT_EQ(press(form.sURLCheck, VK_PRIOR, false), 3);
  EXPECT_EQ(press(form.RichEdit1, VK_TAB, true), 2);

  EXPECT_EQ(test::LayoutProblems(form), std::vector<std::string>{}) << test::WindowDpi() << " DPI";
}

// Provider... opens the chooser, which shows what each provider takes; OK fills the update
// fields, which a save then stores.
TEST(AdminWindow, ProviderButtonFillsTheUpdateFieldsFromTheChooser) {
  test::TempRoot root;
  RecordedMessages messages;
  messages.on_ask = [](HWND owner, ProviderDialog& dialog) {
    const HWND window = dialog.Open(owner);
    EXPECT_NE(window, nullptr);
    const auto item = [window](int id) { return ::GetDlgItem(window, id); };
    const auto choose = [&](const wchar_t* name) {
      const HWND list = item(IDC_PROVIDER_LIST);
      const LRESULT index = ::SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(name));
      ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_PROVIDER_LIST, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    };
    choose(L"Duck DNS");
    EXPECT_FALSE(::IsWindowEnabled(item(IDC_PROVIDER_USER)));
    EXPECT_EQ(ControlText(item(IDC_PROVIDER_HOST_HINT)),
              "the sub-domain only, without .duckdns.org");
    choose(L"No-IP");
    EXPECT_TRUE(::IsWindowEnabled(item(IDC_PROVIDER_USER)));
    SetControlText(item(IDC_PROVIDER_HOST), "home.example.net");
    SetControlText(item(IDC_PROVIDER_USER), "me@example.net");
    SetControlText(item(IDC_PROVIDER_SECRET), "p\xC3\xA4ss");
    return dialog.Press(IDOK);
  };
  TForm3 form(messages);
  ::SendMessageW(form.TabSheet1, WM_COMMAND, MAKEWPARAM(IDC_BUTTON5, BN_CLICKED),
                 reinterpret_cast<LPARAM>(form.Button5));
  EXPECT_EQ(messages.shown, std::vector<std::string>{});
  const std::string url4 =
      "https://dynupdate.no-ip.com/nic/update?hostname=home.example.net&myip=%IP%";
  EXPECT_EQ(ControlText(form.sURLUpdate), url4);
  EXPECT_EQ(ControlText(form.sURLUpdate6), "");
  EXPECT_EQ(ControlText(form.sURLUsername), "me@example.net");
  EXPECT_EQ(ControlText(form.sURLPassword), "p\xC3\xA4ss");

  form.SetServiceWaitLimits(std::chrono::milliseconds(100), std::chrono::milliseconds(10));
  form.Button4Click();
  const platform::StoredValues saved = platform::ReadSettingsFile(root.SettingsFile());
  EXPECT_EQ(saved.at("URLUpdate").text, url4);
  EXPECT_EQ(TransformPassword(StoredTextToCipherText(saved.at("URLPassword").text),
                              PasswordKeyMaterial(url4, ""), false),
            "p\xC3\xA4ss");
}

}  // namespace
}  // namespace vantrel
