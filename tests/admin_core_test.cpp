// The administration core without any display: the settings model against a real store, the
// restart sequence against the stand-in for systemd and the mail test against a real SMTP
// server. The level table and the interval warning are the form's rules: settings_form_test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "admin_core/admin_settings.h"
#include "admin_core/mail_test.h"
#include "admin_core/service_restart.h"
#include "common/password_cipher.h"
#include "common/settings_io.h"
#include "common/settings_store.h"
#include "service/vantrel_service.h"
#include "tests/support/fake_systemd.h"
#include "tests/support/smtp_server.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::TempRoot;
using Strings = std::vector<std::string>;

Settings Sample() {
  Settings s = DefaultSettings(SettingsReader::Console);
  s.URLCheck = "https://check.example/ip";
  s.URLUpdate = "https://ddns.example/?ip=%IP%";
  s.URLUpdate6 = "https://ddns.example/?ip6=%IP%";
  s.URLUsername = "alice";
  s.URLPassword = std::string("p\0w\xC3\xB6rd", 7);
  s.CheckInterval = 15;
  s.CheckForce = 48;
  s.SmtpHost = "mail.example";
  s.SmtpPort = 587;
  s.SmtpUsername = "bob";
  s.SmtpPassword = "m@il";
  s.SmtpFrom = "admin@mail.example";
  s.SmtpSubject = "Changed";
  s.LogDir = "/var/log/vantrel/";
  s.LogFile = "vantrel.log";
  s.LogSize = 99999;
  s.LogLevel = 9;
  return s;
}

// Every value the console edits, by name, for comparisons that say which value differs.
std::map<std::string, std::string> Values(const Settings& settings) {
  std::map<std::string, std::string> values;
  for (const SettingId id : kConsoleSettings) {
    values[std::string(Setting(id).name)] = Setting(id).type == ValueType::String
                                                ? TextValue(settings, id)
                                                : std::to_string(NumberValue(settings, id));
  }
  return values;
}

TEST(AdminSettingsStore, SaveThenLoadGivesTheModelBackAndKeepsWhatItDoesNotEdit) {
  TempRoot root;
  root.WriteSettings(R"({"CurrIP": "192.0.2.1", "CurrIP6": "2001:db8::1", "Extra": [1]})");
  ASSERT_EQ(SaveAdminSettings(Sample()).status, SaveStatus::Saved);

  const json stored = json::parse(root.ReadSettings());
  EXPECT_EQ(stored.size(), kConsoleSettingCount + 3);
  EXPECT_EQ(stored["CurrIP"], "192.0.2.1");
  EXPECT_EQ(stored["CurrIP6"], "2001:db8::1");
  EXPECT_EQ(stored["Extra"], json::array({1}));
  // Enciphered under the URLs saved with them: the service reads the same passwords.
  EXPECT_NE(stored["URLPassword"], Sample().URLPassword);
  TVantrelService service;
  EXPECT_EQ(service.Config.URLPassword, Sample().URLPassword);
  EXPECT_EQ(service.Config.SmtpPassword, "m@il");

  const AdminLoad loaded = LoadAdminSettings();
  ASSERT_TRUE(loaded.settings) << loaded.error;
  EXPECT_EQ(Values(*loaded.settings), Values(Sample()));
}

TEST(AdminSettingsStore, ChangedUpdateUrlsReEncipherBothPasswords) {
  TempRoot root;
  ASSERT_EQ(SaveAdminSettings(Sample()).status, SaveStatus::Saved);
  Settings changed = LoadAdminSettings().settings.value();
  changed.URLUpdate6 = "";
  ASSERT_EQ(SaveAdminSettings(changed).status, SaveStatus::Saved);
  const json stored = json::parse(root.ReadSettings());
  const std::string key_material = PasswordKeyMaterial(Sample().URLUpdate, "");
  EXPECT_EQ(TransformPassword(StoredTextToCipherText(stored["SmtpPassword"].get<std::string>()),
                              key_material, false),
            "m@il");
  EXPECT_EQ(LoadAdminSettings().settings.value().URLPassword, Sample().URLPassword);
}

TEST(AdminSettingsStore, LoadTakesTheServiceDefaultsForMissingNumbersAndTheRange) {
  struct Case {
    const char* stored;
    std::map<std::string, std::string> differences;  // from a model of defaults
  };
  const Case cases[] = {
      {"{}", {{"CheckInterval", "10"}, {"CheckForce", "24"}, {"SmtpPort", "25"}}},
      {R"({"CheckInterval": 0, "CheckForce": 0, "SmtpPort": 0})",
       {{"CheckInterval", "0"}, {"CheckForce", "0"}, {"SmtpPort", "0"}}},
      {R"({"CheckInterval": -5, "LogSize": 123456, "SmtpPort": 587})",
       {{"CheckInterval", "0"}, {"SmtpPort", "587"}, {"LogSize", "99999"}}},
      {R"({"LogLevel": 2})", {}},
      {R"({"LogLevel": 7})", {{"LogLevel", "9"}}},
      {R"({"LogLevel": 0})", {{"LogLevel", "0"}}},
      {R"({"LogLevel": -3})", {{"LogLevel", "-3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempRoot root;
    root.WriteSettings(c.stored);
    const AdminLoad loaded = LoadAdminSettings();
    ASSERT_TRUE(loaded.settings) << loaded.error;
    auto expected = Values(DefaultSettings(SettingsReader::Console));
    for (const auto& [name, value] : c.differences) expected[name] = value;
    EXPECT_EQ(Values(*loaded.settings), expected);
  }
}

TEST(AdminSettingsStore, AFreshStoreSavedWithOnlyAnUpdateUrlKeepsTheServiceChecking) {
  TempRoot root;
  AdminLoad loaded = LoadAdminSettings();
  ASSERT_TRUE(loaded.settings) << loaded.error;
  EXPECT_EQ(loaded.missing.size(), kConsoleSettingCount);
  loaded.settings->URLUpdate = "https://ddns.example/?ip=%IP%";
  ASSERT_EQ(SaveAdminSettings(*loaded.settings).status, SaveStatus::Saved);

  EXPECT_TRUE(LoadAdminSettings().missing.empty());
  const TVantrelService service;
  EXPECT_EQ(service.Config.CheckInterval, 10);
  EXPECT_EQ(service.Config.CheckForce, 24);
  EXPECT_EQ(service.Config.SmtpPort, 25);
}

TEST(AdminSettingsStore, UnreadableOrUnwritableStoresSayWhyAndStayUntouched) {
  const std::pair<const char*, const char*> unreadable[] = {
      {"{\"URLUpdate\": ", "Cannot open registry to read settings"},
      {"[]", "Cannot open registry to read settings"},
      {R"({"CheckInterval": "10"})", "CheckInterval"},
      {R"({"URLPassword": 5})", "URLPassword"},
  };
  for (const auto& [content, words] : unreadable) {
    SCOPED_TRACE(content);
    TempRoot root;
    root.WriteSettings(content);
    const AdminLoad loaded = LoadAdminSettings();
    EXPECT_FALSE(loaded.settings);
    EXPECT_NE(loaded.error.find(words), std::string::npos) << loaded.error;
    EXPECT_EQ(root.ReadSettings(), content);
  }
  TempRoot root;
  root.WriteSettings("{broken");
  const AdminSave saved = SaveAdminSettings(Sample());
  EXPECT_EQ(saved.status, SaveStatus::CannotOpen);
  EXPECT_EQ(saved.error, "Cannot open registry to write settings");
  EXPECT_EQ(root.ReadSettings(), "{broken");
}

// A face that answers at once and keeps what it was told and asked.
class RecordingFace : public AdminFace {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ProcessMessages() override { ++processed; }
  void Sleep(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    std::this_thread::sleep_for(duration);
  }

  Strings messages;
  int processed = 0;
  std::vector<std::chrono::milliseconds> sleeps;
};

TEST(RestartSequence, OutcomesMessagesAndWaitsGoThroughTheFace) {
  using test::SystemdScenario;
  const std::tuple<SystemdScenario, RestartOutcome, Strings> cases[] = {
      {SystemdScenario::Running, RestartOutcome::Running, {}},
      {SystemdScenario::Paused,
       RestartOutcome::NotRunning,
       {"Service failed to restart.", "Service failed to start."}},
      {SystemdScenario::StuckStarting, RestartOutcome::NotRunning, {"Service failed to start."}},
      {SystemdScenario::NotInstalled,
       RestartOutcome::NoService,
       {"Can't connect to updater service"}},
      {SystemdScenario::NoBus, RestartOutcome::NoServiceManager, {"Can't open service manager"}},
  };
  for (const auto& [scenario, outcome, messages] : cases) {
    SCOPED_TRACE(test::ScenarioName(scenario));
    test::FakeSystemd systemd(scenario);
    RecordingFace face;
    EXPECT_EQ(RestartVantrelService(face, platform::ServiceManager::Open(), {2s, 300ms}), outcome);
    EXPECT_EQ(face.messages, messages);
    for (const auto sleep : face.sleeps) EXPECT_LE(sleep, 300ms);
    if (outcome == RestartOutcome::Running) {
      EXPECT_FALSE(face.sleeps.empty());
      EXPECT_EQ(face.processed, 1 + static_cast<int>(face.sleeps.size()));
    }
  }
}

TEST(MailTest, IncompleteSettingsAreRefusedAndCompleteOnesSent) {
  const std::pair<MailTestSettings, bool> forms[] = {
      {{"", 25, "u", "p", "a@example.test"}, true},
      {{"localhost", 25, "u", "p", ""}, true},
      {{" ", 0, "", "", " "}, false},
  };
  for (const auto& [settings, invalid] : forms) {
    EXPECT_EQ(InvalidMailSettings(settings).has_value(), invalid) << settings.host;
  }

  TempRoot root;
  test::SmtpServerOptions options;
  options.starttls = true;
  options.username = "mailer";
  options.password = "secret";
  test::SmtpServer server(options);
  test::ScopedEnvironment trust("SSL_CERT_FILE", server.CaFile().string());
  platform::SmtpClient client;
  platform::UserPassProvider provider;
  const MailTestSettings settings{"localhost", server.Port(), "mailer", "secret",
                                  "admin@example.test"};
  const MailTestResult result = SendTestMail(settings, client, provider);
  EXPECT_TRUE(result.sent);
  EXPECT_EQ(result.message, "SMTP test message sent");
  ASSERT_EQ(server.Mails().size(), 1u);
  EXPECT_EQ(server.Mails()[0].subject, "[DDNS] Test email");
  EXPECT_EQ(server.Mails()[0].rcpt_tos, Strings{"admin@example.test"});

  const MailTestResult refused = SendTestMail(
      {"localhost", server.Port(), "mailer", "wrong", "admin@example.test"}, client, provider);
  EXPECT_FALSE(refused.sent);
  EXPECT_EQ(refused.message, "Can't establish SMTP connection");
}

}  // namespace
}  // namespace vantrel
