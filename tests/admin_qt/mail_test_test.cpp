// The Test button on the Email tab against a real SMTP server on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <functional>

#include "admin_qt/form3.h"
#include "tests/admin_qt/admin_qt_test_support.h"
#include "tests/support/smtp_server.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::RecordedMessages;
using test::ScopedEnvironment;
using test::SmtpServer;
using test::SmtpServerOptions;
using test::TempRoot;
using Strings = std::vector<std::string>;

constexpr char kSent[] = "SMTP test message sent";
constexpr char kNoConnection[] = "Can't establish SMTP connection";

// A server with STARTTLS for "localhost" that takes one login, changed by `change`.
SmtpServerOptions Server(const std::function<void(SmtpServerOptions&)>& change = {}) {
  SmtpServerOptions options;
  options.starttls = true;
  options.username = "mailer";
  options.password = "typed, not saved";
  if (change) change(options);
  return options;
}

// The mail settings as an administrator types them, for the server on `port`.
void FillIn(TForm3& form, int port, const QString& password = "typed, not saved") {
  form.sSmtpHost->setText("localhost");
  form.sSmtpPort->setValue(port);
  form.sSmtpUsername->setText("mailer");
  form.sSmtpPassword->setText(password);
  form.sSmtpFrom->setText("admin@example.test");
  form.sSmtpSubject->setText("Not the test subject");
}

TEST(MailSettingsTest, EmptyServerOrAddressConnectsNowhere) {
  TempRoot root;
  SmtpServer server(Server());
  RecordedMessages messages;
  TForm3 form(messages);
  for (const bool empty_host : {true, false}) {
    FillIn(form, server.Port());
    (empty_host ? form.sSmtpHost : form.sSmtpFrom)->clear();
    form.Button3Click();
  }
  EXPECT_EQ(messages.shown, (Strings{"Invalid SMTP settings", "Invalid SMTP settings"}));
  EXPECT_TRUE(server.Events().empty());
}

TEST(MailSettingsTest, OutcomeOfTheExchangeIsShown) {
  struct Case {
    const char* name;
    SmtpServerOptions server;
    std::string message;  // its start, for the messages that carry the server's reply
    std::function<void(TForm3&)> change = {};
  };
  const Case cases[] = {
      {"sent", Server(), kSent},
      {"wrong password", Server(), kNoConnection,
       [](TForm3& form) { form.sSmtpPassword->setText("wrong"); }},
      {"certificate for another name", Server(), kNoConnection,
       [](TForm3& form) { form.sSmtpHost->setText("127.0.0.1"); }},
      {"no AUTH offered", Server([](auto& o) { o.announce_auth = ""; }), kNoConnection},
      {"recipient refused", Server([](auto& o) { o.refuse_recipient = "admin@example.test"; }),
       "SMTP test message not sent: the SMTP server refused the recipient: 550"},
      {"login never confirmed", Server([](auto& o) { o.auth_success_reply = "250 2.0.0 Welcome"; }),
       "SMTP login not confirmed by the server; no test message sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    SmtpServer server(c.server);
    ScopedEnvironment trust("SSL_CERT_FILE", server.CaFile().string());
    RecordedMessages messages;
    messages.on_show = [](const QString&) { EXPECT_EQ(QApplication::overrideCursor(), nullptr); };
    TForm3 form(messages);
    const std::string stored = root.ReadSettings();
    FillIn(form, server.Port());
    if (c.change) c.change(form);

    form.Button3Click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].substr(0, c.message.size()), c.message) << messages.shown[0];
    EXPECT_EQ(root.ReadSettings(), stored);
    // Every path closes the connection, so that the next test can connect.
    EXPECT_TRUE(server.WaitAllClosed(10s));
    if (c.name == std::string("certificate for another name")) {
      EXPECT_TRUE(server.AuthAttempts().empty());
    }
    if (c.message != kSent) continue;
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].tls);
    EXPECT_EQ(mails[0].mail_from, "admin@example.test");
    EXPECT_EQ(mails[0].rcpt_tos, Strings{"admin@example.test"});
    EXPECT_EQ(mails[0].subject, "[DDNS] Test email");
    EXPECT_EQ(mails[0].body, "Testing the SMTP settings.\n");
  }
}

}  // namespace
}  // namespace vantrel
