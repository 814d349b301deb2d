#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <iostream>

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "tests/support/child_process.h"
#include "tests/support/http_server.h"
#include "tests/support/smtp_server.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::HttpReply;
using test::HttpServer;
using test::TempRoot;

test::SmtpServerOptions MailServerOptions() {
  test::SmtpServerOptions options;
  options.starttls = true;
  options.username = "dyn";
  options.password = "m@il";
  return options;
}

// The real vantrel program against a local check endpoint, a local provider and a local mail
// server.
class ServiceSystem : public ::testing::Test {
 protected:
  ServiceSystem() {
    server_.Script("/check", HttpReply{.body = "Current IP Address: 198.51.100.23\n"});
    server_.Script("/nic/update", HttpReply{.body = "good 198.51.100.23"});
    const std::string update_url = server_.Url("/nic/update?host=home&myip=%IP%");
    SettingsKey key = SettingsKey::Open(KeyAccess::Write);
    key.WriteString(SettingId::LogFile, "vantrel.log");
    key.WriteInteger(SettingId::LogLevel, 4);
    key.WriteString(SettingId::URLCheck, server_.Url("/check"));
    key.WriteString(SettingId::URLUpdate, update_url);
    key.WriteString(SettingId::SmtpHost, "localhost");
    key.WriteInteger(SettingId::SmtpPort, smtp_.Port());
    key.WriteString(SettingId::SmtpUsername, "dyn");
    key.WriteString(SettingId::SmtpPassword,
                    CipherTextToStoredText(
                        TransformPassword("m@il", PasswordKeyMaterial(update_url, ""), true)));
    key.WriteString(SettingId::SmtpFrom, "dyn@example.org");
    key.WriteString(SettingId::SmtpSubject, "Address changed");
    key.Close();
  }

  ChildProcess Start() {
    return ChildProcess({VANTREL_BINARY_DIR "/service/vantrel"},
                        {{"VANTREL_ROOT", root_.Path().string()},
                         {"NOTIFY_SOCKET", notify_.Address()},
                         {"SSL_CERT_FILE", smtp_.CaFile().string()}},
                        root_.Path());
  }
  std::vector<std::string> Log() const {
    return test::LogMessages(root_.Path() / "tmp/Vantrel/vantrel.log");
  }
  bool Logged(const std::string& line) const { return Count(line) > 0; }
  std::size_t Count(const std::string& line) const {
    const auto log = Log();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
  }
  std::size_t Updates() const {
    std::size_t count = 0;
    for (const auto& request : server_.Requests()) {
      count += request.target.starts_with("/nic/update") ? 1 : 0;
    }
    return count;
  }

  TempRoot root_;
  HttpServer server_;
  test::SmtpServer smtp_{MailServerOptions()};
  test::NotifyListener notify_{root_.Path() / "notify.sock"};
};

TEST_F(ServiceSystem, DetectsTheAddressUpdatesTheProviderRemembersItAndMails) {
  {
    ChildProcess service = Start();
    ASSERT_TRUE(notify_.WaitFor("READY=1", 10s));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(server_.WaitForRequests(2, 15s));
    // The first pass comes one start-up tick (5 s) after the start.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 4500ms);
    auto requests = server_.Requests();
    EXPECT_EQ(requests[0].target, "/check");
    EXPECT_EQ(requests[1].target, "/nic/update?host=home&myip=198.51.100.23");
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          return root_.ReadSettings().find("\"CurrIP\": \"198.51.100.23\"") != std::string::npos;
        },
        5s))
        << root_.ReadSettings();
    // A stop would abandon the mail still under way.
    ASSERT_TRUE(test::WaitUntil([&] { return Logged("Update complete"); }, 10s));
    // Only installing and controlling the service need libsystemd; running it does not load it.
    EXPECT_EQ(test::ReadFile("/proc/" + std::to_string(service.Pid()) + "/maps").find("libsystemd"),
              std::string::npos);
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(10s), 0) << service.Stderr();
  }
  EXPECT_EQ(Log(),
            (std::vector<std::string>{
                "Service starting",
                "Checking external IPv4 address",
                "  Current IPv4 address detected as 198.51.100.23",
                "IPv4 address check complete",
                "IPv4 changed:  != 198.51.100.23",
                "Updating dynamic DNS IPv4 to 198.51.100.23",
                "  Using update URL " + server_.Url("/nic/update?host=home&myip=198.51.100.23"),
                "  Update successful",
                "  SMTP notification sent to dyn@example.org",
                "Update complete",
                "Service stopping",
            }));
  const auto mails = smtp_.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(mails[0].tls);
  EXPECT_EQ(mails[0].mail_from, "dyn@example.org");
  EXPECT_EQ(mails[0].rcpt_tos, std::vector<std::string>{"dyn@example.org"});
  EXPECT_EQ(mails[0].subject, "Address changed");
  EXPECT_EQ(mails[0].body, "New IPv4 address is 198.51.100.23\n");

  // A new start forces the update although the address is the one remembered; a provider
  // answering a plain "OK" accepts it as well.
  server_.Script("/nic/update", HttpReply{.body = "OK"});
  ChildProcess again = Start();
  ASSERT_TRUE(server_.WaitForRequests(4, 15s));
  EXPECT_EQ(Updates(), 2u);
  ASSERT_TRUE(
      test::WaitUntil([&] { return Logged("IPv4 changed: 198.51.100.23 != 198.51.100.23"); }, 5s));
  ASSERT_TRUE(test::WaitUntil([&] { return Count("  Update successful") == 2; }, 5s));
  again.Signal(SIGTERM);
  EXPECT_EQ(again.WaitExit(10s), 0);
}

// A provider that answers 200 with a refusal code: nothing is stored or mailed, the service
// says so in its status, and the refused update is not repeated while passes go on checking
// the address (each continue starts a pass 5 s later).
TEST_F(ServiceSystem, ASecondServiceRefusesToRunButOnceStaysAllowed) {
  const std::map<std::string, std::string> environment{{"VANTREL_ROOT", root_.Path().string()}};
  {
    ChildProcess service = Start();
    ASSERT_TRUE(notify_.WaitFor("READY=1", 10s));
    const test::ProgramRun second =
        test::RunProgram({VANTREL_BINARY_DIR "/service/vantrel"}, environment, root_.Path());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err,
              "Vantrel is already running (as the systemd service VantrelService, "
              "process " +
                  std::to_string(service.Pid()) + ")\n");
    const test::ProgramRun once = test::RunProgram(
        {VANTREL_BINARY_DIR "/service/vantrel", "--once"}, environment, root_.Path());
    EXPECT_EQ(once.status, 0) << once.err;
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(10s), 0) << service.Stderr();
  }
  // The lock goes with the process that held it.
  ChildProcess again = Start();
  EXPECT_TRUE(notify_.WaitFor("READY=1", 10s)) << again.Stderr();
}

TEST_F(ServiceSystem, ARefusedUpdateIsNeverTakenForASuccessNorRepeated) {
  struct Case {
    const char* code;
    std::string status;  // the status text while held
    bool lasting;        // held until a reload, rather than for 30 minutes
  };
  const Case cases[] = {
      {"911", "IPv4 updates held: the provider refused them (911), retrying after 30 minutes",
       false},
      {"badauth",
       "IPv4 updates held: the provider refused them (badauth) until the settings change", true},
  };
  const auto log_file = root_.Path() / "tmp/Vantrel/vantrel.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    server_.Script("/nic/update", HttpReply{.body = std::string(c.code) + "\n"});
    const std::size_t updates = Updates();
    ChildProcess service = Start();
    ASSERT_TRUE(notify_.WaitFor("STATUS=Running; " + c.status, 15s)) << service.Stderr();
    const std::string held =
        "  IPv4 update held: the provider refused it (" + std::string(c.code) + ")";
    for (std::size_t pass = 1; pass <= 2; ++pass) {
      service.Signal(SIGTSTP);
      ASSERT_TRUE(notify_.WaitFor("STATUS=Paused; " + c.status, 5s));
      service.Signal(SIGCONT);
      ASSERT_TRUE(test::WaitUntil([&] { return Count(held) == pass; }, 10s)) << pass;
    }
    EXPECT_EQ(Updates(), updates + 1);
    EXPECT_EQ(root_.ReadSettings().find("CurrIP"), std::string::npos) << root_.ReadSettings();
    EXPECT_TRUE(smtp_.Mails().empty());
    EXPECT_EQ(Count("  Update successful"), 0u);
    EXPECT_EQ(Count("  Result: " + std::string(c.code)), 1u);

    if (c.lasting) {
      // Reading the settings again lifts the hold.
      server_.Script("/nic/update", HttpReply{.body = "good 198.51.100.23"});
      service.Signal(SIGHUP);
      ASSERT_TRUE(test::WaitUntil([&] { return Count("Update complete") == 2; }, 15s));
      EXPECT_EQ(Updates(), updates + 2);
      EXPECT_EQ(Count("  Update successful"), 1u);
      ASSERT_TRUE(test::WaitUntil([&] { return smtp_.Mails().size() == 1; }, 5s));
    }
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(10s), 0) << service.Stderr();
    test::TakeLogMessages(log_file);
  }
}

// SIGTERM in the middle of a tick: the stuck exchange is abandoned and logged as any failure,
// the service stops at once with status 0, and the settings file is whole.
TEST_F(ServiceSystem, StopEndsTheServiceAtOnceDuringAStuckRequestOrMail) {
  test::SmtpServerOptions silent_options = MailServerOptions();
  silent_options.silent = true;
  test::SmtpServer silent_mail(silent_options);
  const std::string update_line =
      "  Using update URL " + server_.Url("/nic/update?host=home&myip=198.51.100.23");
  struct Case {
    const char* name;
    std::function<void()> set_up;
    std::function<bool()> stuck;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"stuck check request",
       [&] { server_.Script("/check", HttpReply{.kind = HttpReply::Kind::kSilent}); },
       [&] { return server_.WaitForRequests(1, 15s); },
       {"Service starting", "Checking external IPv4 address",
        "  Error while doing external IPv4 check", "    Abandoned: the service is stopping",
        "  Current IPv4 address detected as ", "IPv4 address check complete", "Service stopping"}},
      {"stuck mail",
       [&] {
         server_.Script("/check", HttpReply{.body = "198.51.100.23"});
         SettingsKey key = SettingsKey::Open(KeyAccess::Write);
         key.WriteInteger(SettingId::SmtpPort, silent_mail.Port());
         key.Close();
       },
       [&] { return test::WaitUntil([&] { return !silent_mail.Events().empty(); }, 15s); },
       {"Service starting", "Checking external IPv4 address",
        "  Current IPv4 address detected as 198.51.100.23", "IPv4 address check complete",
        "IPv4 changed:  != 198.51.100.23", "Updating dynamic DNS IPv4 to 198.51.100.23",
        update_line, "  Update successful", "  Can't establish SMTP connection",
        "    abandoned: the service is stopping", "Update complete", "Service stopping"}},
  };
  const auto log_file = root_.Path() / "tmp/Vantrel/vantrel.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set_up();
    ChildProcess service = Start();
    ASSERT_TRUE(c.stuck());
    const auto stopped_at = std::chrono::steady_clock::now();
    service.Signal(SIGTERM);
    const auto status = service.WaitExit(10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - stopped_at);
    std::cout << c.name << ": stopped " << took.count() << " ms after SIGTERM\n";
    EXPECT_EQ(status, 0) << service.Stderr();
    EXPECT_LT(took, 3s);
    EXPECT_EQ(test::TakeLogMessages(log_file), c.log);
    EXPECT_NO_THROW(SettingsKey::Open(KeyAccess::Read).Close()) << root_.ReadSettings();
    // No temporary file is left beside the settings; the service's lock file stays.
    const std::filesystem::directory_iterator folder(root_.SettingsFile().parent_path());
    EXPECT_EQ(
        std::count_if(begin(folder), end(folder),
                      [](const auto& entry) { return entry.path().filename() != "vantrel.lock"; }),
        1);
  }
}

TEST_F(ServiceSystem, PauseHoldsTheTicksAndContinueResumesThem) {
  // No address can be learned, so every 5-second tick runs a pass.
  server_.Script("/check", HttpReply{.status = 503});
  ChildProcess service = Start();
  ASSERT_TRUE(server_.WaitForRequests(1, 15s));
  service.Signal(SIGTSTP);
  ASSERT_TRUE(notify_.WaitFor("STATUS=Paused", 5s));
  const std::size_t paused_at = server_.Requests().size();
  EXPECT_FALSE(server_.WaitForRequests(paused_at + 1, 7s)) << "a tick ran while paused";

  service.Signal(SIGCONT);
  ASSERT_TRUE(notify_.WaitFor("STATUS=Running", 5s));
  const auto resumed = std::chrono::steady_clock::now();
  ASSERT_TRUE(server_.WaitForRequests(paused_at + 1, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - resumed, 4500ms);
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitExit(10s), 0);
  EXPECT_TRUE(Logged("Service resuming"));
}

}  // namespace
}  // namespace vantrel
