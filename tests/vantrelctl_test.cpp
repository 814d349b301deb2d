// vantrelctl through the real binary: values refused with the store unchanged, passwords over
// a pipe reaching a local provider through the real service, restart and status against the
// stand-in for systemd, the test mail against a real SMTP server, and the dry check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "common/settings_table.h"
#include "tests/support/fake_systemd.h"
#include "tests/support/http_server.h"
#include "tests/support/not_settings_files.h"
#include "tests/support/smtp_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/vantrelctl_run.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::HttpReply;
using test::HttpServer;
using test::RunVantrelctl;
using test::SystemdScenario;
using test::TempRoot;
using Strings = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Vantrelctl, WrongCommandsNamesAndValuesAreRefusedWithTheStoreUnchanged) {
  struct Case {
    Strings args;
    std::string error;  // a part of what standard error says
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"get"}, "wrong number of arguments for get"},
      {{"show", "URLCheck"}, "wrong number of arguments for show"},
      {{"set", "CheckIntervall", "10"},
       "unknown setting \"CheckIntervall\"; the settings are "
       "URLCheck, URLUpdate,"},
      {{"get", "Nope"}, "unknown setting \"Nope\""},
      {{"set", "CheckInterval", "ten"}, "CheckInterval takes a whole number from 0 to 99999"},
      {{"set", "SmtpPort", "100000"}, "SmtpPort takes a whole number from 0 to 99999"},
      {{"set", "LogSize", "-1"}, "LogSize takes a whole number"},
      {{"set", "CheckForce", "12h"}, "CheckForce takes a whole number"},
      {{"set", "LogLevel", "Loud"}, "LogLevel takes None, Basic, Verbose or Debug"},
      {{"set", "LogLevel", "5"}, "LogLevel takes None"},
      {{"set", "URLPassword", "secret"}, "use vantrelctl set-password url"},
      {{"set", "SmtpPassword", "secret"}, "use vantrelctl set-password smtp"},
      {{"set", "CurrIP", "192.0.2.9"}, "CurrIP is written only by the service"},
      {{"set", "SmtpFrom", "a@b\r\nBcc: c@d"}, "SmtpFrom cannot hold line breaks"},
      {{"set-password", "ftp"}, "set-password takes url or smtp"},
      {{"provider"}, "wrong number of arguments for provider"},
      {{"provider", "list", "all"}, "wrong number of arguments for provider"},
      {{"provider", "dyndnss", "--host", "h"},
       "unknown provider \"dyndnss\"; vantrelctl provider list"},
      {{"provider", "duckdns"}, "Duck DNS needs the host name: the sub-domain only"},
      {{"provider", "duckdns", "--host", "my home"}, "The host name may hold only letters"},
      {{"provider", "duckdns", "--host", "a", "--host", "b"}, "--host given twice"},
      {{"provider", "duckdns", "--host"}, "--host needs a value"},
      {{"provider", "duckdns", "--token", "t"}, "provider takes --host NAME and --user NAME"},
      {{"provider", "desec", "--host", "h.dedyn.io", "--user", "u"},
       "deSEC (dedyn.io) takes no user name: the host name is the user name"},
      {{"provider", "addrtools", "--host", "h"}, "dyn.addr.tools takes no host name"},
      {{"provider", "noip", "--host", "h.example"}, "No-IP needs the user name"},
  };
  TempRoot root;
  root.WriteSettings(R"({"CheckInterval": 15, "CurrIP": "192.0.2.1", "Other": true})");
  const std::string before = root.ReadSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const test::ProgramRun run = RunVantrelctl(root, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, c.error)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(root.ReadSettings(), before);
  }
  const test::ProgramRun help = RunVantrelctl(root, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "Exit status: 0 success, 1 failure")) << help.out;
  EXPECT_EQ(RunVantrelctl(root, {"--version"}).out, "vantrelctl 1.0.0\n");
}

TEST(Vantrelctl, SetAndGetFollowTheWindowsRules) {
  TempRoot root;
  root.WriteSettings(R"({"CurrIP": "192.0.2.1", "LogLevel": 7})");
  // Values not stored yet show what a save writes for them: the service's defaults.
  const test::ProgramRun fresh = RunVantrelctl(root, {"show"});
  EXPECT_TRUE(Contains(fresh.out, "CheckForce     integer   24 (not stored yet)\n")) << fresh.out;
  EXPECT_TRUE(Contains(fresh.out, "URLCheck       string    (not stored yet)\n"));
  EXPECT_TRUE(Contains(fresh.out, "LogLevel       level     Debug\n"));
  EXPECT_TRUE(Contains(fresh.out, "CurrIP6        address   (not stored yet)\n"));
  const std::tuple<Strings, int, std::string> steps[] = {
      {{"get", "LogLevel"}, 0, "Debug\n"},
      {{"set", "loglevel", " basic"}, 0, "LogLevel = Basic\n"},
      {{"get", "LogLevel"}, 0, "Basic\n"},
      {{"set", "LogLevel", "9"}, 0, "LogLevel = Debug\n"},
      {{"set", "CheckInterval", "99999"}, 0, "CheckInterval = 99999\n"},
      {{"set", "URLCheck", ""}, 0, "URLCheck = \n"},
      {{"get", "URLPassword"}, 0, "not set\n"},
      {{"get", "CurrIP"}, 0, "192.0.2.1\n"},
  };
  for (const auto& [args, status, out] : steps) {
    SCOPED_TRACE(testing::PrintToString(args));
    const test::ProgramRun run = RunVantrelctl(root, args);
    EXPECT_EQ(run.status, status) << run.err;
    EXPECT_EQ(run.out, out);
  }
  const test::ProgramRun warned = RunVantrelctl(root, {"set", "CheckInterval", "5"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_TRUE(Contains(warned.err, "WARNING: Setting the check interval below 10 minutes"));
  const json stored = json::parse(root.ReadSettings());
  EXPECT_EQ(stored["CheckInterval"], 5);
  EXPECT_EQ(stored["CheckForce"], 24);
  EXPECT_EQ(stored["SmtpPort"], 25);
  EXPECT_EQ(stored["LogLevel"], 9);
  EXPECT_EQ(stored["CurrIP"], "192.0.2.1");
  EXPECT_EQ(stored.size(), kConsoleSettingCount + 1);

  const test::ProgramRun show = RunVantrelctl(root, {"show"});
  EXPECT_EQ(show.status, 0);
  EXPECT_TRUE(Contains(show.out, "CheckInterval  integer   5\n")) << show.out;
  EXPECT_TRUE(Contains(show.out, "URLPassword    password  not set\n"));
  EXPECT_TRUE(Contains(show.out, "LogLevel       level     Debug\n"));
  EXPECT_TRUE(Contains(show.out, "CurrIP         address   192.0.2.1\n"));
  EXPECT_FALSE(Contains(show.out, "URLCheck       string    (not stored yet)"));
}

// `stored` with the members of `changes` set.
std::string WithValues(const std::string& stored, const json& changes) {
  json values = json::parse(stored);
  values.update(changes);
  return values.dump();
}

// The provider's update URL, for the host `host`.
std::string UpdateUrl(const HttpServer& server, const std::string& host) {
  return server.Url("/nic/update?host=" + host + "&myip=%IP%");
}

TEST(Vantrelctl, PasswordFromAPipeReachesTheProviderAlsoAfterTheUrlChanged) {
  TempRoot root;
  HttpServer server;
  server.Script("/check", HttpReply{.body = "198.51.100.23"});
  server.Script("/nic/update", HttpReply{.body = "good"});
  for (const Strings& args : {Strings{"set", "URLCheck", server.Url("/check")},
                              Strings{"set", "URLUpdate", UpdateUrl(server, "one")},
                              Strings{"set", "URLUsername", "alice"}}) {
    ASSERT_EQ(RunVantrelctl(root, args).status, 0);
  }
  // The line end and nothing else is taken off; the password never shows in the output.
  const test::ProgramRun password =
      RunVantrelctl(root, {"set-password", "url"}, "p\xC3\xA4ss word:1\r\nignored\n");
  ASSERT_EQ(password.status, 0) << password.err;
  EXPECT_FALSE(Contains(password.out + password.err, "word:1"));
  EXPECT_EQ(RunVantrelctl(root, {"get", "URLPassword"}).out, "set\n");

  const std::string credentials = "Basic YWxpY2U6cMOkc3Mgd29yZDox";  // alice:päss word:1
  for (const std::string host : {"one", "two"}) {
    SCOPED_TRACE(host);
    // A new update URL changes the key material: the save re-enciphers the password.
    ASSERT_EQ(RunVantrelctl(root, {"set", "URLUpdate", UpdateUrl(server, host)}).status, 0);
    const test::ProgramRun once = test::RunBuilt(root, "service/vantrel", {"--once", "--force"});
    EXPECT_EQ(once.status, 0) << once.err;
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, "/nic/update?host=" + host + "&myip=198.51.100.23");
    EXPECT_EQ(requests.back().Header("Authorization"), credentials);
  }
}

// A password is stored whole or not at all: a NUL or another control character would be cut
// or changed on its way to the provider.
TEST(Vantrelctl, PasswordHoldingAControlCharacterIsRefused) {
  TempRoot root;
  ASSERT_EQ(RunVantrelctl(root, {"set-password", "url"}, "before\n").status, 0);
  const std::string before = root.ReadSettings();
  for (const std::string& typed : {std::string("ab\0cd\n", 6), std::string("tab\there\n"),
                                   std::string("\x1b[31mred\n"), std::string("cr\rinside\n")}) {
    SCOPED_TRACE(testing::PrintToString(typed));
    const test::ProgramRun run = RunVantrelctl(root, {"set-password", "url"}, typed);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err,
                         "vantrelctl: A password cannot hold a NUL, a line break or "
                         "another control character"))
        << run.err;
    EXPECT_EQ(root.ReadSettings(), before);
  }
}

// In place of the settings file, what is not a small regular file stops every program at once
// with the reason, and nothing is written.
TEST(Vantrelctl, ASettingsFileThatIsNotASmallRegularFileIsRefusedAtOnce) {
  for (const test::NotASettingsFile& c : test::NotSettingsFiles()) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    std::filesystem::create_directories(root.SettingsFile().parent_path());
    c.make(root.SettingsFile());
    const std::string reason = "settings file " + root.SettingsFile().string() + ": " + c.refusal;
    const std::pair<std::string, Strings> runs[] = {
        {"service/vantrel", {}},
        {"service/vantrel", {"--once"}},
        {"ctl/vantrelctl", {"show"}},
        {"ctl/vantrelctl", {"set", "URLCheck", "http://check.example/"}},
    };
    for (const auto& [program, args] : runs) {
      SCOPED_TRACE(program + " " + testing::PrintToString(args));
      const test::ProgramRun run = test::RunBuilt(root, program, args);
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(Contains(run.err, reason)) << run.err;
    }
    EXPECT_TRUE(Contains(test::RunBuilt(root, "ctl/vantrelctl", {"show"}).err,
                         "vantrelctl: Cannot open registry to read settings: " + reason));
  }
}

// A pseudo-terminal: vantrelctl gets its other end as standard input.
class Terminal {
 public:
  Terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
  }
  ~Terminal() { ::close(master_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::string Path() const { return ::ptsname(master_); }
  bool Echoes() const {
    termios modes{};
    return ::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
  }
  void Type(const std::string& text) const {
    EXPECT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // What the terminal shows: the echo of what was typed, if any.
  std::string Shown() const {
    std::string shown;
    char buffer[256];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    return shown;
  }

 private:
  int master_;
};

TEST(Vantrelctl, PasswordOnATerminalIsAskedTwiceWithoutEcho) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "same twice" : "different");
    TempRoot root;
    Terminal terminal;
    const std::filesystem::path output = root.Path().string() + ".tty";
    std::filesystem::create_directories(output);
    test::ChildProcess ctl({VANTREL_BINARY_DIR "/ctl/vantrelctl", "set-password", "smtp"},
                           {{"VANTREL_ROOT", root.Path().string()}}, output, terminal.Path());
    const auto prompted = [&](const std::string& prompt) {
      return test::WaitUntil([&] { return Contains(ctl.Stderr(), prompt) && !terminal.Echoes(); },
                             10s);
    };
    ASSERT_TRUE(prompted("Password for the SMTP server: "));
    terminal.Type("tty secret\n");
    ASSERT_TRUE(prompted("Again: "));
    terminal.Type(same ? "tty secret\n" : "tty secreT\n");
    EXPECT_EQ(ctl.WaitExit(10s), same ? 0 : 1);
    EXPECT_FALSE(Contains(terminal.Shown(), "secret"));
    EXPECT_TRUE(terminal.Echoes());
    if (!same) {
      EXPECT_TRUE(Contains(ctl.Stderr(), "the two entries differ; nothing stored"));
    }
    std::filesystem::remove_all(output);
    EXPECT_EQ(RunVantrelctl(root, {"get", "SmtpPassword"}).out, same ? "set\n" : "not set\n");
  }
}

TEST(Vantrelctl, RestartAndStatusAgainstTheServiceManager) {
  struct Case {
    SystemdScenario scenario;
    int restart_status;
    std::string restart_out;
    std::string state;
  };
  const Case cases[] = {
      {SystemdScenario::Running, 0, "", "Service: running\n"},
      {SystemdScenario::RunningHeld, 0, "",
       "Service: running\n  " + std::string(test::kHeldDetail) + "\n"},
      {SystemdScenario::Paused, 1, "Service failed to restart.\nService failed to start.\n",
       "Service: paused\n"},
      {SystemdScenario::NotInstalled, 1, "Can't connect to updater service\n",
       "Service: not installed\n"},
      {SystemdScenario::NoBus, 1, "Can't open service manager\n",
       "Service: unknown (cannot reach the service manager)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::ScenarioName(c.scenario));
    TempRoot root;
    root.WriteSettings(R"({"CurrIP": "192.0.2.1", "LogFile": "ddns.log"})");
    std::filesystem::create_directories(root.Path() / "tmp/Vantrel");
    std::ofstream(root.Path() / "tmp/Vantrel/ddns.log", std::ios::binary)
        << "[2026-12-13 10:00:00] Service starting\r\n[2026-12-13 10:00:05] Update complete\r\n";
    test::FakeSystemd systemd(c.scenario);

    const test::ProgramRun status = RunVantrelctl(root, {"status"});
    const bool running =
        c.scenario == SystemdScenario::Running || c.scenario == SystemdScenario::RunningHeld;
    EXPECT_EQ(status.status, running ? 0 : 1);
    EXPECT_EQ(status.out, c.state + "CurrIP: 192.0.2.1\nCurrIP6: \nLog: " +
                              (root.Path() / "tmp/Vantrel/ddns.log").string() +
                              "\n  [2026-12-13 10:00:00] Service starting\n"
                              "  [2026-12-13 10:00:05] Update complete\n");

    const test::ProgramRun restart = RunVantrelctl(root, {"restart"});
    EXPECT_EQ(restart.status, c.restart_status);
    EXPECT_EQ(restart.out, c.restart_out);
    if (running) {
      EXPECT_EQ(systemd.Requests(), (Strings{"StopUnit VantrelService.service replace",
                                             "StartUnit VantrelService.service replace"}));
    }
  }
}

// status reads the log as the service writes it: the log folder may sit in a folder every user
// can write to, so nothing planted there is followed or blocks, and what the log holds is
// shown without control characters or secrets.
TEST(Vantrelctl, StatusReadsTheLogWithTheServicesGuards) {
  const auto give_away = [](const std::filesystem::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
  };
  const struct {
    const char* name;
    std::string log_dir;  // below the root
    std::function<void(const std::filesystem::path& folder)> plant;
    std::string shown;  // after "Log: <file>\n"
  } cases[] = {
      {"another user's folder in a shared one, with a link to root's file", "shared/Vantrel",
       [&give_away](const auto& folder) {
         ::chmod(folder.parent_path().c_str(), 01777);
         std::filesystem::create_symlink(folder.parent_path().parent_path() / "secret",
                                         folder / "ddns.log");
         give_away(folder);
       },
       "  (cannot be read: " + std::string("shared/Vantrel") +
           ": belongs to another user, inside a shared folder)\n"},
      {"a link as the log", "tmp/Vantrel",
       [](const auto& folder) {
         std::filesystem::create_symlink(folder.parent_path().parent_path() / "secret",
                                         folder / "ddns.log");
       },
       "  (cannot be read: ddns.log: is a link)\n"},
      {"a FIFO as the log", "tmp/Vantrel",
       [](const auto& folder) { ASSERT_EQ(::mkfifo((folder / "ddns.log").c_str(), 0600), 0); },
       "  (cannot be read: ddns.log: not a regular file)\n"},
      {"another user's file", "tmp/Vantrel",
       [&give_away](const auto& folder) {
         std::ofstream(folder / "ddns.log") << "[2026-12-13 10:00:00] planted\r\n";
         give_away(folder / "ddns.log");
       },
       "  (cannot be read: ddns.log: belongs to another user)\n"},
      {"a large log with control characters and secrets at its end", "tmp/Vantrel",
       [](const auto& folder) {
         std::ofstream log(folder / "ddns.log", std::ios::binary);
         for (int i = 0; i < 200'000; ++i)
           log << "[2026-12-13 10:00:00] filler line " << i << "\r\n";
         log << "[2026-12-13 10:00:01]   Result: \x1b[2J\rforged\r\n"
             << "[2026-12-13 10:00:02]   Using update URL https://u:p/w@dyn.example/?token=t1\r\n";
       },
       "  [2026-12-13 10:00:00] filler line 199992\n"
       "  [2026-12-13 10:00:00] filler line 199993\n"
       "  [2026-12-13 10:00:00] filler line 199994\n"
       "  [2026-12-13 10:00:00] filler line 199995\n"
       "  [2026-12-13 10:00:00] filler line 199996\n"
       "  [2026-12-13 10:00:00] filler line 199997\n"
       "  [2026-12-13 10:00:00] filler line 199998\n"
       "  [2026-12-13 10:00:00] filler line 199999\n"
       "  [2026-12-13 10:00:01]   Result: \\x1b[2J\\rforged\n"
       "  [2026-12-13 10:00:02]   Using update URL https://u:***@dyn.example/?token=***\n"},
  };
  test::FakeSystemd systemd(SystemdScenario::Running);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    const auto folder = root.Path() / c.log_dir;
    std::filesystem::create_directories(folder);
    std::ofstream(root.Path() / "secret") << "root's secret";
    ::chmod((root.Path() / "secret").c_str(), 0600);
    c.plant(folder);
    root.WriteSettings(json{{"LogDir", folder.string() + "/"}, {"LogFile", "ddns.log"}}.dump());

    const test::ProgramRun status = RunVantrelctl(root, {"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    std::string shown = c.shown;
    const std::string relative = c.log_dir + ":";
    if (const std::size_t at = shown.find(relative); at != std::string::npos) {
      shown.replace(at, c.log_dir.size(), (root.Path() / c.log_dir).string());
    }
    EXPECT_EQ(status.out, "Service: running\nCurrIP: \nCurrIP6: \nLog: " +
                              (folder / "ddns.log").string() + "\n" + shown);
    EXPECT_FALSE(Contains(status.out, "root's secret"));
  }
}

TEST(Vantrelctl, TestMailUsesTheStoredSettings) {
  TempRoot root;
  test::SmtpServerOptions options;
  options.starttls = true;
  options.username = "mailer";
  options.password = "m@il pass";
  test::SmtpServer server(options);
  test::ScopedEnvironment trust("SSL_CERT_FILE", server.CaFile().string());

  const test::ProgramRun incomplete = RunVantrelctl(root, {"test-mail"});
  EXPECT_EQ(incomplete.status, 1);
  EXPECT_EQ(incomplete.out, "Invalid SMTP settings\n");

  for (const Strings& args : {Strings{"set", "SmtpHost", "localhost"},
                              Strings{"set", "SmtpPort", std::to_string(server.Port())},
                              Strings{"set", "SmtpUsername", "mailer"},
                              Strings{"set", "SmtpFrom", "admin@example.test"}}) {
    ASSERT_EQ(RunVantrelctl(root, args).status, 0);
  }
  ASSERT_EQ(RunVantrelctl(root, {"set-password", "smtp"}, "wrong\n").status, 0);
  const test::ProgramRun refused = RunVantrelctl(root, {"test-mail"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "Can't establish SMTP connection\n");

  ASSERT_EQ(RunVantrelctl(root, {"set-password", "smtp"}, "m@il pass").status, 0);
  const std::string stored = root.ReadSettings();
  const test::ProgramRun sent = RunVantrelctl(root, {"test-mail"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "SMTP test message sent\n");
  ASSERT_EQ(server.Mails().size(), 1u);
  EXPECT_EQ(server.Mails()[0].subject, "[DDNS] Test email");
  EXPECT_EQ(root.ReadSettings(), stored);
}

TEST(Vantrelctl, CheckAsksTheEndpointsAndChangesNothing) {
  TempRoot root;
  HttpServer server;
  HttpServer server6({.ipv6 = true});
  server.Script("/check", HttpReply{.body = "Your address: 198.51.100.23"});
  server6.Script("/check", HttpReply{.status = 503});
  server.Script("/nic/update", HttpReply{.body = "good"});
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  key.WriteString(SettingId::URLCheck, server.Url("/check?key=k3y"));
  key.WriteString(SettingId::URLUpdate, UpdateUrl(server, "home"));
  key.WriteString(SettingId::LogFile, "vantrel.log");
  key.WriteInteger(SettingId::LogLevel, 9);
  key.Close();
  const std::string before = root.ReadSettings();

  const test::ProgramRun changed = RunVantrelctl(root, {"check"});
  EXPECT_EQ(changed.status, 0) << changed.err;
  // The endpoint asked is shown with its secret masked, and the secret is sent.
  EXPECT_TRUE(Contains(changed.out, "  " + server.Url("/check?key=***") + "\n")) << changed.out;
  EXPECT_FALSE(Contains(changed.out, "k3y"));
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_EQ(server.Requests()[0].target, "/check?key=k3y");
  EXPECT_TRUE(Contains(changed.out,
                       "IPv4: 198.51.100.23 differs from the address last sent "
                       "(none); an update would be sent\n"))
      << changed.out;
  EXPECT_EQ(root.ReadSettings(), before);

  root.WriteSettings(WithValues(before, {{"CurrIP", "198.51.100.23"}}));
  const test::ProgramRun same = RunVantrelctl(root, {"check"});
  EXPECT_EQ(same.status, 0);
  EXPECT_TRUE(Contains(same.out, "IPv4: 198.51.100.23 is the address last sent; no update needed"))
      << same.out;

  EXPECT_EQ(root.ReadSettings(), WithValues(before, {{"CurrIP", "198.51.100.23"}}));

  // An endpoint that fails: why is shown, and the check fails.
  root.WriteSettings(WithValues(before, {{"URLCheck", server6.Url("/check")},
                                         {"URLUpdate", ""},
                                         {"URLUpdate6", UpdateUrl(server, "six")}}));
  const std::string unchecked_before = root.ReadSettings();
  const test::ProgramRun unchecked = RunVantrelctl(root, {"check"});
  EXPECT_EQ(unchecked.status, 1);
  EXPECT_TRUE(Contains(unchecked.out, "    Error while doing external IPv6 check\n"))
      << unchecked.out;
  EXPECT_TRUE(Contains(unchecked.out, "IPv6: no address learned; no update would be sent\n"));
  EXPECT_EQ(root.ReadSettings(), unchecked_before);

  // Nothing was updated, and nothing logged to the service's log.
  EXPECT_EQ(server.Requests().size(), 2u);
  for (const auto& request : server.Requests()) EXPECT_EQ(request.target, "/check?key=k3y");
  EXPECT_EQ(server6.Requests().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "tmp/Vantrel"));
}

// The providers by name: each confirmed, and each set up as its documentation says, with the
// secret from a pipe; what another provider left in the credentials goes.
TEST(Vantrelctl, ProviderListAndSetUpByName) {
  TempRoot root;
  const test::ProgramRun list = RunVantrelctl(root, {"provider", "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  std::size_t confirmed = 0;
  for (std::size_t at = list.out.find("checked:  provider documentation, read 2026-12: http");
       at != std::string::npos; at = list.out.find("checked:  provider documentation", at + 1)) {
    ++confirmed;
  }
  EXPECT_GE(confirmed, 20u) << list.out;
  EXPECT_TRUE(Contains(list.out,
                       "duckdns: Duck DNS (IPv4 and IPv6)\n"
                       "  host:     the sub-domain only, without .duckdns.org\n"
                       "  secret:   the account's token (it goes into the URL)\n"))
      << list.out;
  EXPECT_EQ(root.ReadSettings(), "");  // listing needs no store

  struct Case {
    Strings args;
    std::string secret;  // as typed into the pipe
    std::string url4;
    std::string url6;
    std::string username;
    std::string password;
  };
  const Case cases[] = {
      {{"provider", "duckdns", "--host", "myhome"},
       "tok&en\n",
       "https://www.duckdns.org/update?domains=myhome&token=tok%26en&ip=%IP%",
       "https://www.duckdns.org/update?domains=myhome&token=tok%26en&ipv6=%IP%",
       "",
       ""},
      {{"provider", "desec", "--host", "myhome.dedyn.io"},
       "desec-token\r\n",
       "https://update.dedyn.io/?hostname=myhome.dedyn.io&myipv4=%IP%&myipv6=preserve",
       "https://update.dedyn.io/?hostname=myhome.dedyn.io&myipv4=preserve&myipv6=%IP%",
       "myhome.dedyn.io",
       "desec-token"},
      {{"provider", "NoIP", "--host", "myhome.example.net", "--user", "me@example.net"},
       "p\xC3\xA4ss word\n",
       "https://dynupdate.no-ip.com/nic/update?hostname=myhome.example.net&myip=%IP%",
       "",
       "me@example.net",
       "p\xC3\xA4ss word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    root.WriteSettings(R"({"CheckInterval": 15, "CurrIP": "192.0.2.1"})");
    for (const Strings& args : {Strings{"set", "URLUpdate6", "https://old.example/?ip=%IP%"},
                                Strings{"set", "URLUsername", "old-user"}}) {
      ASSERT_EQ(RunVantrelctl(root, args).status, 0);
    }
    ASSERT_EQ(RunVantrelctl(root, {"set-password", "url"}, "old-password\n").status, 0);

    const test::ProgramRun run = RunVantrelctl(root, c.args, c.secret);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Contains(run.out + run.err, c.secret.substr(0, 4))) << run.out;
    const json stored = json::parse(root.ReadSettings());
    EXPECT_EQ(stored.value("URLUpdate", ""), c.url4);
    EXPECT_EQ(stored.value("URLUpdate6", ""), c.url6);
    EXPECT_EQ(stored.value("URLUsername", ""), c.username);
    EXPECT_EQ(TransformPassword(StoredTextToCipherText(stored.value("URLPassword", "")),
                                PasswordKeyMaterial(c.url4, c.url6), false),
              c.password);
    EXPECT_EQ(stored.value("CheckInterval", 0), 15);
    EXPECT_EQ(stored.value("CurrIP", ""), "192.0.2.1");
  }

  // Without a secret nothing is stored.
  const std::string before = root.ReadSettings();
  const test::ProgramRun no_secret = RunVantrelctl(root, {"provider", "duckdns", "--host", "h"});
  EXPECT_EQ(no_secret.status, 1);
  EXPECT_TRUE(Contains(no_secret.err, "no secret on standard input; nothing stored"));
  EXPECT_EQ(root.ReadSettings(), before);
}

}  // namespace
}  // namespace vantrel
