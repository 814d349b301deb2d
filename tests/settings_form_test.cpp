// The settings form behind both windows, without a toolkit: a view that records what the
// form shows and asks, a real settings store in a fresh root, a service manager that does at
// once what it is asked, and a real SMTP server for the mail test.
#include "admin_core/settings_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "admin_core/log_level.h"
#include "common/settings_store.h"
#include "tests/support/smtp_server.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr char kWarning[] =
    "WARNING: Setting the check interval below 10 minutes may violate the policy of some "
    "services and result in you being banned.";

// What a window would show: the controls' contents, the busy states and every message with
// the states it was shown in. `on_process` runs where the window would handle its events.
class RecordingView : public SettingsView {
 public:
  struct Message {
    std::string text;
    bool busy;
    bool saving;
  };

  std::string Text(SettingId id) const override {
    const auto it = texts.find(id);
    return it == texts.end() ? "" : it->second;
  }
  void SetText(SettingId id, const std::string& text) override { texts[id] = text; }
  std::int32_t Number(SettingId id) const override {
    const auto it = numbers.find(id);
    return it == numbers.end() ? 0 : it->second;
  }
  void SetNumber(SettingId id, std::int32_t number) override {
    numbers[id] = number;
    number_texts.erase(id);
  }
  std::string NumberText(SettingId id) const override {
    const auto it = number_texts.find(id);
    return it != number_texts.end() ? it->second : std::to_string(Number(id));
  }
  std::string LevelText() const override { return level_text; }
  void SelectLevel(std::optional<std::size_t> item) override {
    level_text = item ? std::string(kLogLevelNames[*item]) : "";
  }
  bool AskProvider(const std::vector<Provider>& providers, ProviderChoice& choice) override {
    asked.push_back(choice);
    if (answers.empty()) return false;
    choice = answers.front();
    answers.erase(answers.begin());
    return choice.provider < providers.size();
  }
  void SetSaving(bool on) override { saving = on; }
  void SetBusy(bool on) override { busy = on; }
  void EndProgram() override { ++ends; }
  void ShowMessage(const std::string& text) override { messages.push_back({text, busy, saving}); }
  void ProcessMessages() override {
    if (on_process) on_process();
  }
  void Sleep(std::chrono::milliseconds) override {}

  Strings Texts() const {
    Strings shown;
    for (const Message& message : messages) shown.push_back(message.text);
    return shown;
  }

  std::map<SettingId, std::string> texts;
  std::map<SettingId, std::int32_t> numbers;
  std::map<SettingId, std::string> number_texts;  // typed over the number, when set
  std::string level_text = "None";                // the box as the window opens
  bool saving = false;
  bool busy = false;
  int ends = 0;
  std::vector<Message> messages;
  std::function<void()> on_process;
  // The chooser: what it was shown each time, and the user's answers in turn (none left:
  // cancelled).
  std::vector<ProviderChoice> asked;
  std::vector<ProviderChoice> answers;
};

// VantrelService running under a manager that does at once what it is asked.
class PromptService : public platform::ServiceHandle {
 public:
  explicit PromptService(Strings& requests) : requests_(requests) {}
  std::optional<platform::ServiceStatus> QueryStatus() override {
    return platform::ServiceStatus{state_, 0ms};
  }
  void Stop() override {
    requests_.push_back("stop");
    state_ = platform::ServiceState::Stopped;
  }
  void Start() override {
    requests_.push_back("start");
    state_ = platform::ServiceState::Running;
  }

 private:
  Strings& requests_;
  platform::ServiceState state_ = platform::ServiceState::Running;
};

class PromptManager : public platform::ServiceManager {
 public:
  explicit PromptManager(Strings& requests) : requests_(requests) {}
  std::unique_ptr<platform::ServiceHandle> OpenService(std::string_view) override {
    return std::make_unique<PromptService>(requests_);
  }

 private:
  Strings& requests_;
};

// The store as a window would meet it after `stored` was written, with a service manager
// that restarts the service at once (or none at all).
// A root whose store has a name the system refuses (a file or key name of 300 characters), so
// that it can be neither opened nor created.
std::string UnreachableRoot(const test::TempRoot& root) {
  return (root.Path() / std::string(300, 'x')).string();
}

struct FormRun {
  explicit FormRun(const std::string& stored, bool with_manager = true)
      : form(view, [this, with_manager]() -> std::unique_ptr<platform::ServiceManager> {
          if (!with_manager) return nullptr;
          return std::make_unique<PromptManager>(requests);
        }) {
    root.WriteSettings(stored);
    form.Load();
  }

  test::TempRoot root;
  Strings requests;
  RecordingView view;
  SettingsForm form;
};

std::int32_t StoredInteger(SettingId id) {
  return SettingsKey::Open(KeyAccess::Read).ReadInteger(id);
}

TEST(SettingsForm, LoadShowsEveryValueAndSaveWritesThemBack) {
  FormRun run(R"({"URLUpdate": "https://ddns.example/?ip=%IP%", "SmtpPort": 587,
                  "LogLevel": 3, "CurrIP": "192.0.2.1"})");
  EXPECT_EQ(run.view.Texts(), Strings{});
  EXPECT_EQ(run.view.texts.at(SettingId::URLUpdate), "https://ddns.example/?ip=%IP%");
  EXPECT_EQ(run.view.texts.at(SettingId::URLPassword), "");
  EXPECT_EQ(run.view.numbers.at(SettingId::SmtpPort), 587);
  EXPECT_EQ(run.view.level_text, "Basic");
  EXPECT_FALSE(run.view.texts.contains(SettingId::CurrIP));

  run.view.texts[SettingId::SmtpPassword] = "typed";
  run.view.numbers[SettingId::CheckInterval] = 30;
  run.form.Apply();
  EXPECT_EQ(run.view.Texts(), Strings{});
  EXPECT_EQ(run.requests, (Strings{"stop", "start"}));
  EXPECT_EQ(run.view.ends, 0);
  const AdminLoad saved = LoadAdminSettings();
  ASSERT_TRUE(saved.settings) << saved.error;
  EXPECT_EQ(saved.settings->SmtpPassword, "typed");
  EXPECT_EQ(saved.settings->CheckInterval, 30);
  EXPECT_EQ(SettingsKey::Open(KeyAccess::Read).ReadString(SettingId::CurrIP), "192.0.2.1");
  EXPECT_FALSE(run.view.busy);
  EXPECT_FALSE(run.view.saving);
}

// A numeric field that shows anything but the number it would store is refused by name,
// before the interval warning, and nothing is written nor restarted.
TEST(SettingsForm, NumberFieldsThatDoNotShowTheirNumberAreRefused) {
  const std::tuple<SettingId, const char*, const char*> refused[] = {
      {SettingId::SmtpPort, "1a2", "SMTP port: \"1a2\""},
      {SettingId::LogSize, "100000", "Max log size (KB): \"100000\""},
      {SettingId::CheckInterval, "", "Check interval (mins): \"\""},
      {SettingId::CheckForce, "-1", "Force update (hrs): \"-1\""},
      {SettingId::SmtpPort, " 25", "SMTP port: \" 25\""},
  };
  for (const auto& [id, text, message] : refused) {
    SCOPED_TRACE(text);
    FormRun run(R"({"SmtpPort": 587})");
    const std::string before = run.root.ReadSettings();
    run.view.numbers[SettingId::CheckInterval] = 5;  // would warn, were it reached
    run.view.number_texts[id] = text;
    run.form.Save();
    ASSERT_EQ(run.view.Texts().size(), 1u);
    EXPECT_EQ(run.view.Texts()[0].rfind(message, 0), 0u) << run.view.Texts()[0];
    EXPECT_NE(run.view.Texts()[0].find("Nothing was saved."), std::string::npos);
    EXPECT_EQ(run.root.ReadSettings(), before);
    EXPECT_EQ(run.requests, Strings{});
    EXPECT_EQ(run.view.ends, 0);
  }
  for (const char* text : {"0", "99999", "00025"}) {
    EXPECT_EQ(FieldNumber(text), std::stoi(text)) << text;
  }
}

// How each press ends: the messages in their order, whether the program was asked to end,
// the restart requests and the LogLevel stored afterwards.
TEST(SettingsForm, PressesAndTheirOutcomes) {
  enum class Press { None, Apply, Save };
  struct Case {
    const char* name;
    std::string stored;
    std::function<void(FormRun&)> before = {};  // runs once the window is open
    Press press = Press::None;
    Strings messages = {};  // a part of each, in order
    bool ends = false;
    int exit_code = 0;  // the program's, once it ends
    Strings requests = {};
    std::optional<std::int32_t> level = {};  // the LogLevel stored afterwards
    bool store_unreachable = false;          // from the press on
    bool with_manager = true;
  };
  const auto typed = [](const char* text) {
    return [text](FormRun& run) { run.view.level_text = text; };
  };
  const Strings restarted{"stop", "start"};
  const Case cases[] = {
      {.name = "value of the wrong type",
       .stored = R"({"LogLevel": 4, "CheckInterval": "10"})",
       .messages = {"setting CheckInterval is not a 32-bit integer"},
       .ends = true,
       .exit_code = 1,
       .level = 4},
      {.name = "store that cannot be written",
       .stored = R"({"LogLevel": 4})",
       .before = typed("Debug"),
       .press = Press::Apply,
       .messages = {"Cannot open registry to write settings"},
       .ends = true,
       .exit_code = 1,
       .level = 4,
       .store_unreachable = true},
      // The registry keeps the values written before the refused one, the file none; the
      // stored level is not compared.
      {.name = "value the store refuses",
       .stored = R"({"LogLevel": 4})",
       .before = [](FormRun& run) { run.view.texts[SettingId::SmtpSubject] = "not \xff UTF-8"; },
       .press = Press::Apply,
       .messages = {"not UTF-8 text"}},
      // Refused before the save begins, the short interval not even warned of.
      {.name = "password holding a NUL",
       .stored = R"({"LogLevel": 4})",
       .before =
           [](FormRun& run) {
             run.view.texts[SettingId::URLPassword] = std::string("ab\0cd", 5);
             run.view.numbers[SettingId::CheckInterval] = 9;
           },
       .press = Press::Save,
       .messages = {"A password cannot hold a NUL"},
       .level = 4},
      {.name = "password holding a line break",
       .stored = R"({"LogLevel": 4})",
       .before = [](FormRun& run) { run.view.texts[SettingId::SmtpPassword] = "pass\nword"; },
       .press = Press::Apply,
       .messages = {"A password cannot hold a NUL, a line break or another control character"},
       .level = 4},
      {.name = "Save ends the program after the restart",
       .stored = "{}",
       .press = Press::Save,
       .ends = true,
       .requests = restarted,
       .level = 1},
      {.name = "no service manager ends the program after Apply too",
       .stored = "{}",
       .press = Press::Apply,
       .messages = {"Can't open service manager"},
       .ends = true,
       .exit_code = 1,
       .level = 1,
       .with_manager = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormRun run(c.stored, c.with_manager);
    if (c.before) c.before(run);
    {
      std::optional<test::ScopedEnvironment> unreachable;
      if (c.store_unreachable) unreachable.emplace("VANTREL_ROOT", UnreachableRoot(run.root));
      if (c.press == Press::Apply) run.form.Apply();
      if (c.press == Press::Save) run.form.Save();
    }

    const Strings shown = run.view.Texts();
    ASSERT_EQ(shown.size(), c.messages.size()) << testing::PrintToString(shown);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_NE(shown[i].find(c.messages[i]), std::string::npos) << shown[i];
    }
    EXPECT_EQ(run.view.ends, c.ends ? 1 : 0);
    EXPECT_EQ(run.form.TerminationRequested(), c.ends);
    EXPECT_EQ(run.form.ExitCode(), c.exit_code);
    EXPECT_EQ(run.requests, c.requests);
    if (c.level) {
      EXPECT_EQ(StoredInteger(SettingId::LogLevel), *c.level);
    }
    // The warning and a refused password come before the save begins; what goes wrong
    // during it, while it runs.
    for (const RecordingView::Message& message : run.view.messages) {
      const bool during_save = message.text != kWarning &&
                               !message.text.starts_with("A password") && c.press != Press::None;
      EXPECT_EQ(message.busy, during_save) << message.text;
      EXPECT_EQ(message.saving, during_save) << message.text;
    }
    EXPECT_FALSE(run.view.busy);
    EXPECT_FALSE(run.view.saving);
  }
}

// The log-detail box: the choice a stored level selects, and the level a save stores, from
// the choice, from a level name typed into the box, or, when the box names none, the level
// stored before.
TEST(SettingsForm, LogDetailFollowsTheLevelTable) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::optional<std::int32_t> stored;
    const char* shown;
    std::optional<const char*> typed;  // text typed into the box before saving
    std::int32_t saved;
  };
  const Case cases[] = {
      {std::nullopt, "None", {}, 1},
      {1, "None", {}, 1},
      {2, "None", {}, 1},
      {3, "Basic", {}, 3},
      {4, "Verbose", {}, 4},
      {5, "Debug", {}, 9},
      {7, "Debug", {}, 9},
      {9, "Debug", {}, 9},
      {kMax, "Debug", {}, 9},
      // Nothing selected: the stored level is kept.
      {0, "", {}, 0},
      {-5, "", {}, -5},
      {kMin, "", {}, kMin},
      // Typed text: a level name in any letter case counts as that choice, anything else (a
      // number too) keeps the stored level.
      {0, "", " verbose", 4},
      {-3, "", "DEBUG ", 9},
      {9, "Debug", "Basic", 3},
      {4, "Verbose", "None", 1},
      {4, "Verbose", "Loud", 4},
      {7, "Debug", "Loud", 9},
      {3, "Basic", "4", 3},
      {9, "Debug", "", 9},
      {std::nullopt, "None", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << (c.stored ? std::to_string(*c.stored) : "none")
                                    << ", typed \"" << c.typed.value_or("-") << "\"");
    FormRun run(c.stored ? "{\"LogLevel\": " + std::to_string(*c.stored) + "}" : "{}");
    EXPECT_EQ(run.view.level_text, c.shown);
    if (c.typed) run.view.level_text = *c.typed;
    run.form.Apply();
    EXPECT_EQ(run.view.Texts(), Strings{});
    EXPECT_EQ(StoredInteger(SettingId::LogLevel), c.saved);
  }
}

// A check interval from 1 to 9 is warned of before the save begins; the save goes on.
TEST(SettingsForm, CheckIntervalFrom1To9WarnsBeforeSaving) {
  const std::pair<std::int32_t, bool> cases[] = {
      {0, false}, {1, true}, {9, true}, {10, false}, {99999, false}};
  for (const auto& [interval, warns] : cases) {
    SCOPED_TRACE(interval);
    FormRun run("{}");
    run.view.numbers[SettingId::CheckInterval] = interval;
    run.form.Apply();
    EXPECT_EQ(run.view.Texts(), warns ? Strings{kWarning} : Strings{});
    for (const RecordingView::Message& message : run.view.messages) {
      EXPECT_FALSE(message.busy);
      EXPECT_FALSE(message.saving);
    }
    EXPECT_EQ(run.requests, (Strings{"stop", "start"}));
    EXPECT_EQ(StoredInteger(SettingId::CheckInterval), interval);
  }
}

// Another program saves while the window is open: what the user did not touch takes the
// store's value at the save, so no change of either is lost, and the window shows it.
TEST(SettingsForm, ASaveKeepsWhatAnotherProgramSavedMeanwhile) {
  FormRun run(R"({"URLUpdate": "https://one.example/?ip=%IP%", "LogLevel": 3})");
  run.view.texts[SettingId::URLPassword] = "secret";
  run.form.Apply();
  ASSERT_EQ(run.view.Texts(), Strings{});

  // Another program changes the update URL (the password enciphered anew) and the level.
  AdminLoad other = LoadAdminSettings();
  ASSERT_TRUE(other.settings);
  const Settings before = *other.settings;
  other.settings->URLUpdate = "https://two.example/?ip=%IP%";
  other.settings->LogLevel = 9;
  ASSERT_EQ(SaveAdminSettings(*other.settings, before).status, SaveStatus::Saved);

  run.view.texts[SettingId::SmtpHost] = "mail.example";
  run.form.Apply();
  EXPECT_EQ(run.view.Texts(), Strings{});
  const AdminLoad saved = LoadAdminSettings();
  ASSERT_TRUE(saved.settings) << saved.error;
  EXPECT_EQ(saved.settings->SmtpHost, "mail.example");
  EXPECT_EQ(saved.settings->URLUpdate, "https://two.example/?ip=%IP%");
  EXPECT_EQ(saved.settings->URLPassword, "secret") << "enciphered under the URL saved with it";
  EXPECT_EQ(saved.settings->LogLevel, 9);
  EXPECT_EQ(run.view.texts.at(SettingId::URLUpdate), "https://two.example/?ip=%IP%");
  EXPECT_EQ(run.view.level_text, "Debug");

  // What the user changed wins over what was stored.
  run.view.texts[SettingId::URLUpdate] = "https://three.example/?ip=%IP%";
  run.form.Apply();
  EXPECT_EQ(LoadAdminSettings().settings->URLUpdate, "https://three.example/?ip=%IP%");
  EXPECT_EQ(LoadAdminSettings().settings->URLPassword, "secret");
}

TEST(SettingsForm, AStoreThatCannotBeOpenedEndsTheProgramBeforeAnythingIsShown) {
  test::TempRoot root;
  const test::ScopedEnvironment unreachable("VANTREL_ROOT", UnreachableRoot(root));
  RecordingView view;
  SettingsForm form(view, [] { return nullptr; });
  form.Load();
  // The message, and below it why, in the store's words.
  ASSERT_EQ(view.Texts().size(), 1u);
  const std::string heading = "Cannot open registry to read settings\n\n";
  EXPECT_TRUE(view.Texts()[0].starts_with(heading)) << view.Texts()[0];
  EXPECT_GT(view.Texts()[0].size(), heading.size());
  EXPECT_EQ(view.ends, 1);
  EXPECT_EQ(form.ExitCode(), 1);
  EXPECT_TRUE(view.texts.empty());
  EXPECT_TRUE(view.numbers.empty());
  EXPECT_EQ(view.level_text, "None");
}

TEST(SettingsForm, CancelOrCloseDuringASaveTakesEffectOnceItHasFinished) {
  for (const bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "Cancel");
    FormRun run("{}");
    run.view.numbers[SettingId::CheckInterval] = 20;
    bool pressed = false;
    run.view.on_process = [&] {
      if (pressed) return;
      pressed = true;
      if (close_box) {
        EXPECT_FALSE(run.form.Close());
      } else {
        run.form.Cancel();
      }
      EXPECT_EQ(run.view.ends, 0);
    };
    run.form.Apply();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(run.view.ends, 1);
    EXPECT_EQ(run.form.ExitCode(), 0);
    EXPECT_EQ(run.requests, (Strings{"stop", "start"}));
    EXPECT_EQ(StoredInteger(SettingId::CheckInterval), 20);

    // With nothing running, the close box closes at once.
    FormRun idle("{}");
    EXPECT_TRUE(idle.form.Close());
    EXPECT_EQ(idle.view.ends, 1);
  }
}

TEST(SettingsForm, MailTestUsesTheFormAsTyped) {
  test::SmtpServerOptions options;
  options.username = "mailer";
  options.password = "typed, not saved";
  test::SmtpServer server(options);
  struct Case {
    const char* name;
    std::function<void(RecordingView&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"no server", [](RecordingView& view) { view.texts[SettingId::SmtpHost] = ""; },
       "Invalid SMTP settings"},
      {"no address", [](RecordingView& view) { view.texts[SettingId::SmtpFrom] = ""; },
       "Invalid SMTP settings"},
      {"login refused", [](RecordingView& view) { view.texts[SettingId::SmtpPassword] = "wrong"; },
       "Can't establish SMTP connection"},
      {"sent", {}, "SMTP test message sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormRun run(R"({"SmtpSubject": "Not the test subject"})");
    const std::string stored = run.root.ReadSettings();
    run.view.texts[SettingId::SmtpHost] = "127.0.0.1";
    run.view.numbers[SettingId::SmtpPort] = server.Port();
    run.view.texts[SettingId::SmtpUsername] = "mailer";
    run.view.texts[SettingId::SmtpPassword] = "typed, not saved";
    run.view.texts[SettingId::SmtpFrom] = "admin@example.test";
    if (c.change) c.change(run.view);
    bool busy_while_sending = false;
    run.view.on_process = [&run, &busy_while_sending] { busy_while_sending = run.view.busy; };
    const std::size_t mails_before = server.Mails().size();

    platform::SmtpClient client;
    platform::UserPassProvider provider;
    run.form.TestMail(client, provider);
    ASSERT_EQ(run.view.messages.size(), 1u);
    EXPECT_EQ(run.view.messages[0].text, c.message);
    EXPECT_FALSE(run.view.messages[0].busy);
    EXPECT_EQ(busy_while_sending, c.message != "Invalid SMTP settings");
    EXPECT_EQ(run.root.ReadSettings(), stored);
    EXPECT_EQ(run.view.ends, 0);
    const auto mails = server.Mails();
    EXPECT_EQ(mails.size(), mails_before + (c.message == "SMTP test message sent" ? 1 : 0));
    if (mails.size() > mails_before) {
      EXPECT_EQ(mails.back().mail_from, "admin@example.test");
      EXPECT_EQ(mails.back().rcpt_tos, Strings{"admin@example.test"});
      EXPECT_EQ(mails.back().subject, "[DDNS] Test email");
    }
  }
  // The two incomplete forms never connected: the server saw two exchanges.
  EXPECT_TRUE(server.WaitAllClosed(10s));
  int connections = 0;
  for (const test::SmtpEvent& event : server.Events()) connections += event.command == "CONNECT";
  EXPECT_EQ(connections, 2);
}

// Provider...: the chooser is asked again, with what the user gave, until it is cancelled or
// what was given fits the provider; then the four fields show what the provider takes, and a
// save stores them like typed ones, the password enciphered under the new URLs.
TEST(SettingsForm, TheProviderChooserFillsTheUpdateFields) {
  FormRun run(R"({"URLUpdate": "https://old.example/?ip=%IP%", "URLUsername": "old"})");
  const auto index_of = [](const char* key) {
    return static_cast<std::size_t>(FindProvider(key) - Providers().data());
  };

  run.form.ChooseProvider();  // cancelled at once
  ASSERT_EQ(run.view.asked.size(), 1u);
  EXPECT_EQ(run.view.asked[0].provider, 0u);
  EXPECT_EQ(run.view.texts.at(SettingId::URLUpdate), "https://old.example/?ip=%IP%");

  const ProviderChoice no_host{index_of("desec"), "", "", "token"};
  const ProviderChoice good{index_of("desec"), "home.dedyn.io", "", "token"};
  run.view.asked.clear();
  run.view.answers = {no_host, good};
  run.form.ChooseProvider();
  ASSERT_EQ(run.view.asked.size(), 2u);
  EXPECT_EQ(run.view.asked[1].secret, "token");  // asked again as the user left it
  EXPECT_EQ(run.view.Texts(), Strings{"deSEC (dedyn.io) needs the host name: the domain name, "
                                      "for example myhome.dedyn.io."});
  const std::string url4 =
      "https://update.dedyn.io/?hostname=home.dedyn.io&myipv4=%IP%&myipv6=preserve";
  const std::string url6 =
      "https://update.dedyn.io/?hostname=home.dedyn.io&myipv4=preserve&myipv6=%IP%";
  EXPECT_EQ(run.view.texts.at(SettingId::URLUpdate), url4);
  EXPECT_EQ(run.view.texts.at(SettingId::URLUpdate6), url6);
  EXPECT_EQ(run.view.texts.at(SettingId::URLUsername), "home.dedyn.io");
  EXPECT_EQ(run.view.texts.at(SettingId::URLPassword), "token");
  EXPECT_EQ(run.requests, Strings{});  // nothing stored before Save or Apply

  run.form.Apply();
  const AdminLoad saved = LoadAdminSettings();
  ASSERT_TRUE(saved.settings) << saved.error;
  EXPECT_EQ(saved.settings->URLUpdate, url4);
  EXPECT_EQ(saved.settings->URLUpdate6, url6);
  EXPECT_EQ(saved.settings->URLUsername, "home.dedyn.io");
  EXPECT_EQ(saved.settings->URLPassword, "token");
}

}  // namespace
}  // namespace vantrel
