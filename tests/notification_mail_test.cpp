#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/password_cipher.h"
#include "common/settings_store.h"
#include "service/vantrel_service.h"
#include "tests/support/child_process.h"
#include "tests/support/http_server.h"
#include "tests/support/smtp_server.h"
#include "tests/support/temp_root.h"

namespace vantrel {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kAddress = "ddns@example.test";
constexpr const char* kUser = "mailer";
constexpr const char* kPassword = "s3cret pass";

// The mail step of a service built from a settings file in a fresh root, after an update call
// that a local provider accepts, against a real SMTP server.
class NotificationMailTest : public ::testing::Test {
 protected:
  // A server that takes the stored credentials, set up further by `setup`.
  static test::SmtpServerOptions Accepting(
      const std::function<void(test::SmtpServerOptions&)>& setup = {}) {
    test::SmtpServerOptions options;
    options.username = kUser;
    options.password = kPassword;
    if (setup) setup(options);
    return options;
  }

  // Mail settings that reach `server`, the password stored enciphered as the console stores
  // it; `changes` replaces or (when null) removes values.
  static nlohmann::json Settings(const test::SmtpServer& server,
                                 const nlohmann::json& changes = nlohmann::json::object()) {
    nlohmann::json settings = {
        {"LogFile", "vantrel.log"},
        {"LogLevel", 3},
        {"SmtpHost", "localhost"},
        {"SmtpPort", server.Port()},
        {"SmtpUsername", kUser},
        {"SmtpPassword",
         CipherTextToStoredText(TransformPassword(kPassword, PasswordKeyMaterial("", ""), true))},
        {"SmtpFrom", kAddress},
        {"SmtpSubject", "DDNS: address changed"},
    };
    for (const auto& [name, value] : changes.items()) {
      if (value.is_null()) {
        settings.erase(name);
      } else {
        settings[name] = value;
      }
    }
    return settings;
  }

  // Builds the service from `settings` and runs an update call that the provider accepts,
  // which ends in the mail step; returns what the step logged.
  std::vector<std::string> Notify(nlohmann::json settings, const std::string& address,
                                  AddressFamily family) {
    const test::TempRoot root;
    settings["LogDir"] = (root.Path() / "log").string() + "/";
    root.WriteSettings(settings.dump());
    test::HttpServer provider;
    provider.Script("/update", test::HttpReply{.body = "good"});
    TVantrelService service;
    service.Config.URLUpdate = provider.Url("/update?ip=%IP%");
    service.Config.URLUpdate6 = provider.Url("/update?ip6=%IP%");
    service.UpdateDns(address, family);
    std::vector<std::string> log = test::LogMessages(root.Path() / "log" / "vantrel.log");
    // At level 3 the update call itself logs only its headline.
    EXPECT_FALSE(log.empty());
    if (!log.empty()) {
      EXPECT_EQ(log.front(),
                "Updating dynamic DNS " + std::string(FamilyWord(family)) + " to " + address);
      log.erase(log.begin());
    }
    return log;
  }
};

TEST_F(NotificationMailTest, SentOverTlsWithTheNewAddress) {
  test::SmtpServer server(Accepting([](auto& o) { o.starttls = true; }));
  test::ScopedEnvironment trust("SSL_CERT_FILE", server.CaFile().string());

  const auto log = Notify(Settings(server), "2001:db8::1", AddressFamily::IPv6);

  EXPECT_THAT(log, ElementsAre("  SMTP notification sent to ddns@example.test"));
  const auto mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(mails[0].tls);
  EXPECT_EQ(mails[0].mail_from, kAddress);
  EXPECT_THAT(mails[0].rcpt_tos, ElementsAre(kAddress));
  EXPECT_EQ(mails[0].headers.at("from"), kAddress);
  EXPECT_EQ(mails[0].headers.at("to"), kAddress);
  EXPECT_EQ(mails[0].subject, "DDNS: address changed");
  EXPECT_EQ(mails[0].body, "New IPv6 address is 2001:db8::1\n");
  const auto attempts = server.AuthAttempts();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_TRUE(attempts[0].password_ok) << "the stored password was not deciphered";
}

// Each way the mail can fail has its own line; none of them claims the mail was sent, and
// none shows the password.
TEST_F(NotificationMailTest, FailuresAreLoggedForWhatFailed) {
  struct Case {
    std::string name;
    test::SmtpServerOptions server;
    nlohmann::json changes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"wrong password",
       Accepting(),
       {{"SmtpUsername", "intruder"}},
       {"  Can't establish SMTP connection",
        "    the SMTP server refused the login: 535 5.7.8 Authentication credentials invalid "
        "(PLAIN)"}},
      {"no AUTH",
       Accepting([](auto& o) { o.announce_auth = ""; }),
       {},
       {"  Can't establish SMTP connection", "    the SMTP server offers no login"}},
      {"port out of range",
       Accepting(),
       {{"SmtpPort", 70000}},
       {"  Can't establish SMTP connection", "    the SMTP port 70000 is outside 1 to 65535"}},
      {"refused recipient",
       Accepting([](auto& o) { o.refuse_recipient = kAddress; }),
       {},
       {"  SMTP notification to ddns@example.test not sent: the SMTP server refused the "
        "recipient: 550 5.1.1 <ddns@example.test>: Recipient address rejected"}},
      {"login not confirmed",
       Accepting([](auto& o) { o.auth_success_reply = "250 2.0.0 Welcome"; }),
       {},
       {"  SMTP notification to ddns@example.test not sent: the SMTP server did not confirm "
        "the login: 250 2.0.0 Welcome"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SmtpServer server(c.server);

    const auto log = Notify(Settings(server, c.changes), "192.0.2.7", AddressFamily::IPv4);

    EXPECT_EQ(log, c.lines);
    EXPECT_THAT(server.Mails(), IsEmpty());
    for (const std::string& line : log) {
      EXPECT_THAT(line, Not(::testing::HasSubstr(kPassword)));
    }
  }
}

// Off the loopback network a server without STARTTLS would read the password; it never gets
// the login, and the log says why no mail went out.
TEST_F(NotificationMailTest, OffLoopbackWithoutTlsNoLoginAndTheReasonLogged) {
  const std::optional<std::string> address = test::OffLoopbackAddress();
  if (!address) GTEST_SKIP() << "needs an address off the loopback network";
  test::SmtpServer server(Accepting([&address](auto& o) { o.host = *address; }));

  const auto log =
      Notify(Settings(server, {{"SmtpHost", *address}}), "192.0.2.7", AddressFamily::IPv4);

  EXPECT_THAT(log, ElementsAre("  SMTP notification to ddns@example.test not sent: the SMTP "
                               "server offers no TLS; the password is not sent in the clear"));
  EXPECT_THAT(server.AuthAttempts(), IsEmpty());
  EXPECT_THAT(server.Mails(), IsEmpty());
}

TEST_F(NotificationMailTest, NothingAtAllWithoutServerAddressOrSubject) {
  test::SmtpServer server(Accepting());
  for (const char* missing : {"SmtpHost", "SmtpFrom", "SmtpSubject"}) {
    for (const nlohmann::json& empty : {nlohmann::json(), nlohmann::json("")}) {
      SCOPED_TRACE(std::string(missing) + (empty.is_null() ? " missing" : " empty"));
      const auto log =
          Notify(Settings(server, {{missing, empty}}), "192.0.2.7", AddressFamily::IPv4);
      EXPECT_THAT(log, IsEmpty());
    }
  }
  EXPECT_THAT(server.Events(), IsEmpty()) << "the server was contacted";
}

}  // namespace vantrel
