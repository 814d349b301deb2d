#include "platform/smtp/smtp_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <thread>

#include "platform/net/tcp_socket.h"
#include "tests/support/smtp_server.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using test::SmtpServer;
using test::SmtpServerOptions;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const UserPassProvider kCredentials{"mailer", "s3cret pass"};
const MailMessage kMessage{"ddns@example.test", "ddns@example.test", "Address changed",
                           "New IPv4 address is 192.0.2.7"};

// A server that takes kCredentials, set up further by `setup`.
SmtpServerOptions Accepting(const std::function<void(SmtpServerOptions&)>& setup = {}) {
  SmtpServerOptions options;
  options.username = kCredentials.Username;
  options.password = kCredentials.Password;
  if (setup) setup(options);
  return options;
}

// What the server saw, one entry per reply: "TLS AUTH PLAIN 235" is an AUTH PLAIN answered
// with 235 over TLS. The ends of the connections are left out.
std::vector<std::string> Transcript(const SmtpServer& server) {
  std::vector<std::string> transcript;
  for (const test::SmtpEvent& event : server.Events()) {
    if (event.command == "CLOSE") continue;
    std::string entry = (event.tls ? "TLS " : "") + event.command;
    if (event.command == "AUTH") entry += " " + event.argument;
    if (!event.reply.empty()) entry += " " + event.reply.substr(0, 3);
    transcript.push_back(entry);
  }
  return transcript;
}

struct DialogueCase {
  DialogueCase(std::string case_name, SmtpServerOptions server_options, MailOutcome expected,
               std::vector<std::string> expected_transcript, std::string detail_part = {})
      : name(std::move(case_name)),
        server(std::move(server_options)),
        outcome(expected),
        transcript(std::move(expected_transcript)),
        detail(std::move(detail_part)) {}

  std::string name;
  SmtpServerOptions server;
  MailOutcome outcome;
  std::vector<std::string> transcript;
  std::string detail;  // a part of the detail; the detail is empty when the mail was sent
  UserPassProvider credentials = kCredentials;
  std::string host = "localhost";
  std::chrono::milliseconds reply_timeout = 30s;
  std::string wine_cannot;  // why Wine cannot run the case; a real Windows run must
  // Server and client meet on OffLoopbackAddress(), which is also the certificate's name.
  bool off_loopback = false;
};

void PrintTo(const DialogueCase& c, std::ostream* out) { *out << c.name; }

DialogueCase With(DialogueCase c, const std::function<void(DialogueCase&)>& change) {
  change(c);
  return c;
}

const std::vector<std::string> kSentPlainOverTls = {
    "CONNECT 220",  "EHLO 250",     "STARTTLS 220", "TLS EHLO 250", "TLS AUTH PLAIN 235",
    "TLS MAIL 250", "TLS RCPT 250", "TLS DATA 354", "TLS DATA 250", "TLS QUIT 221"};

std::vector<DialogueCase> DialogueCases() {
  const auto tls = [](SmtpServerOptions& o) { o.starttls = true; };
  return {
      {"StartTlsOfferedPlainFirst", Accepting([](auto& o) {
         o.starttls = true;
         o.announce_auth = "LOGIN PLAIN";
       }),
       MailOutcome::Sent, kSentPlainOverTls},
      {"StartTlsNotOfferedOnLoopback",
       Accepting(),
       MailOutcome::Sent,
       {"CONNECT 220", "EHLO 250", "AUTH PLAIN 235", "MAIL 250", "RCPT 250", "DATA 354", "DATA 250",
        "QUIT 221"}},
      With({"StartTlsNotOfferedOffLoopback",
            Accepting(),
            MailOutcome::NotSent,
            {"CONNECT 220", "EHLO 250", "QUIT 221"},
            "the SMTP server offers no TLS; the password is not sent in the clear"},
           [](auto& c) { c.off_loopback = true; }),
      With({"StartTlsOfferedOffLoopback", Accepting(tls), MailOutcome::Sent, kSentPlainOverTls},
           [](auto& c) { c.off_loopback = true; }),
      {"LoginAfterPlainRefused",
       Accepting([](auto& o) {
         o.starttls = true;
         o.refuse_mechanisms = {"PLAIN"};
       }),
       MailOutcome::Sent,
       {"CONNECT 220", "EHLO 250", "STARTTLS 220", "TLS EHLO 250", "TLS AUTH PLAIN 535",
        "TLS AUTH LOGIN 334", "TLS AUTH LOGIN 334", "TLS AUTH LOGIN 235", "TLS MAIL 250",
        "TLS RCPT 250", "TLS DATA 354", "TLS DATA 250", "TLS QUIT 221"}},
      With({"WrongPasswordRaisesFirstRejection",
            Accepting(tls),
            MailOutcome::NotEstablished,
            {"CONNECT 220", "EHLO 250", "STARTTLS 220", "TLS EHLO 250", "TLS AUTH PLAIN 535",
             "TLS AUTH LOGIN 334", "TLS AUTH LOGIN 334", "TLS AUTH LOGIN 535", "TLS QUIT 221"},
            "535 5.7.8 Authentication credentials invalid (PLAIN)"},
           [](auto& c) { c.credentials.Password = "wrong"; }),
      {"NoAuthAnnounced",
       Accepting([](auto& o) { o.announce_auth = ""; }),
       MailOutcome::NotEstablished,
       {"CONNECT 220", "EHLO 250", "QUIT 221"},
       "offers no login"},
      {"OnlyOtherMechanismsAnnounced",
       Accepting([](auto& o) { o.announce_auth = "CRAM-MD5 XOAUTH2"; }),
       MailOutcome::NotEstablished,
       {"CONNECT 220", "EHLO 250", "QUIT 221"},
       "neither PLAIN nor LOGIN"},
      With({"EmptyUserNameAndPassword",
            Accepting(tls),
            MailOutcome::NotEstablished,
            {"CONNECT 220", "EHLO 250", "STARTTLS 220", "TLS EHLO 250", "TLS QUIT 221"},
            "no user name or password"},
           [](auto& c) {
             c.credentials = {"", ""};
           }),
      With({"PasswordWithoutUserName",
            Accepting([](auto& o) { o.username = ""; }),
            MailOutcome::Sent,
            {"CONNECT 220", "EHLO 250", "AUTH PLAIN 235", "MAIL 250", "RCPT 250", "DATA 354",
             "DATA 250", "QUIT 221"}},
           [](auto& c) { c.credentials.Username = ""; }),
      {"CertificateForAnotherHost",
       Accepting([](auto& o) {
         o.starttls = true;
         o.certificate_names = "mail.example.test";
       }),
       MailOutcome::NotEstablished,
       {"CONNECT 220", "EHLO 250", "STARTTLS 220"},
       "not valid for localhost: hostname mismatch"},
      {"StartTlsResponseInjection",
       Accepting([](auto& o) {
         o.starttls = true;
         o.starttls_injection = true;
       }),
       MailOutcome::NotEstablished,
       {"CONNECT 220", "EHLO 250", "STARTTLS 220"},
       "sent data before the TLS handshake"},
      With({"CertificateForAddress", Accepting([](auto& o) {
              o.starttls = true;
              o.certificate_names = "127.0.0.1";
            }),
            MailOutcome::Sent, kSentPlainOverTls},
           [](auto& c) {
             c.host = "127.0.0.1";
             c.wine_cannot = "Wine's SSL policy check matches no address in a certificate";
           }),
      {"RefusedRecipient",
       Accepting([](auto& o) { o.refuse_recipient = kMessage.to; }),
       MailOutcome::NotSent,
       {"CONNECT 220", "EHLO 250", "AUTH PLAIN 235", "MAIL 250", "RCPT 550", "QUIT 221"},
       "refused the recipient: 550 5.1.1"},
      {"LoginNotConfirmed",
       Accepting([](auto& o) { o.auth_success_reply = "250 2.0.0 Welcome"; }),
       MailOutcome::NotAuthenticated,
       {"CONNECT 220", "EHLO 250", "AUTH PLAIN 250", "QUIT 221"},
       "did not confirm the login: 250 2.0.0 Welcome"},
      {"EhloRefusedHeloWithoutAuth",
       Accepting([](auto& o) { o.refuse_ehlo = true; }),
       MailOutcome::NotEstablished,
       {"CONNECT 220", "EHLO 502", "HELO 250", "QUIT 221"},
       "offers no login"},
      With({"ServerNeverAnswers",
            Accepting([](auto& o) { o.silent = true; }),
            MailOutcome::NotEstablished,
            {"CONNECT"},
            "no reply from the SMTP server within 300 ms"},
           [](auto& c) { c.reply_timeout = 300ms; }),
  };
}

class SmtpDialogueTest : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(SmtpDialogueTest, OutcomeAndWhatTheServerReceived) {
  const DialogueCase& c = GetParam();
  if (!c.wine_cannot.empty() && test::UnderWine()) GTEST_SKIP() << c.wine_cannot;
  SmtpServerOptions server_options = c.server;
  std::string host = c.host;
  if (c.off_loopback) {
    const std::optional<std::string> address = test::OffLoopbackAddress();
    if (!address) GTEST_SKIP() << "needs an address off the loopback network";
    server_options.host = host = server_options.certificate_names = *address;
  }
  SmtpServer server(server_options);
  test::ScopedEnvironment trust("SSL_CERT_FILE", server.CaFile().string());
  SmtpClient client;
  client.Host = host;
  client.Port = server.Port();
  client.ReplyTimeout = c.reply_timeout;

  const MailResult result = client.Send(c.credentials, kMessage);

  EXPECT_EQ(result.outcome, c.outcome) << result.detail;
  if (c.detail.empty()) {
    EXPECT_THAT(result.detail, IsEmpty());
  } else {
    EXPECT_THAT(result.detail, HasSubstr(c.detail));
  }
  EXPECT_THAT(Transcript(server), ElementsAreArray(c.transcript));
  EXPECT_TRUE(server.WaitAllClosed(10s)) << "a connection was left open";
  for (const test::SmtpEvent& event : server.Events()) {
    EXPECT_EQ(event.connection, 1) << event.command;
    if (event.command == "EHLO" || event.command == "HELO") {
      EXPECT_EQ(event.argument, test::SystemHostName());
    }
  }
  for (const test::SmtpAuthAttempt& attempt : server.AuthAttempts()) {
    EXPECT_EQ(attempt.login, c.credentials.Username) << attempt.mechanism;
  }
  const std::vector<test::SmtpReceivedMail> mails = server.Mails();
  if (c.outcome != MailOutcome::Sent) {
    EXPECT_THAT(mails, IsEmpty());
    return;
  }
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].mail_from, kMessage.from);
  EXPECT_THAT(mails[0].rcpt_tos, ElementsAreArray({kMessage.to}));
  EXPECT_EQ(mails[0].headers.at("from"), kMessage.from);
  EXPECT_EQ(mails[0].headers.at("to"), kMessage.to);
  EXPECT_EQ(mails[0].subject, kMessage.subject);
  EXPECT_EQ(mails[0].body, kMessage.body + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SmtpDialogueTest, ::testing::ValuesIn(DialogueCases()),
                         [](const auto& param_info) { return param_info.param.name; });

// What counts as loopback decides whether a password may go out without TLS.
TEST(ServerAddressTest, OnlyTheLoopbackNetworkIsLoopback) {
  const struct {
    const char* address;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.45.6.7", true},
      {"127.255.255.255", true},
      {"::1", true},
      {"::ffff:127.0.0.2", true},
      {"126.255.255.255", false},
      {"128.0.0.1", false},
      {"10.55.0.1", false},
      {"0.0.0.0", false},
      {"192.0.2.1", false},
      {"::", false},
      {"::2", false},
      {"::ffff:10.55.0.1", false},
      {"fe80::1", false},
      {"2001:db8::1", false},
      {"::127.0.0.1", false},
      {"1::1", false},
  };
  for (const auto& c : cases) {
    const TcpLookup lookup = LookUpTcp(c.address, "25");
    ASSERT_FALSE(lookup.error) << c.address << ": " << lookup.error.message;
    ASSERT_FALSE(lookup.addresses.empty()) << c.address;
    for (const TcpAddress& address : lookup.addresses) {
      EXPECT_EQ(IsLoopback(address), c.loopback) << c.address;
    }
  }
}

struct EncodingCase {
  std::string name;
  std::string subject;
  std::string body;
  std::string transfer_encoding;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class SmtpMessageEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

// A mail parser reads back exactly the subject and body that were sent, finds every header a
// mail needs, and no defect.
TEST_P(SmtpMessageEncodingTest, ParserReadsBackWhatWasSent) {
  const EncodingCase& c = GetParam();
  SmtpServer server(Accepting());
  SmtpClient client;
  client.Host = "localhost";
  client.Port = server.Port();
  MailMessage message = kMessage;
  message.subject = c.subject;
  message.body = c.body;

  const MailResult result = client.Send(kCredentials, message);

  ASSERT_EQ(result.outcome, MailOutcome::Sent) << result.detail;
  const std::vector<test::SmtpReceivedMail> mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  const test::SmtpReceivedMail& mail = mails[0];
  EXPECT_THAT(mail.defects, IsEmpty()) << mail.raw;
  EXPECT_EQ(mail.subject, c.subject) << mail.raw;
  EXPECT_EQ(mail.body, c.body + "\n") << mail.raw;
  EXPECT_EQ(mail.charset, "utf-8");
  EXPECT_EQ(mail.transfer_encoding, c.transfer_encoding);
  EXPECT_EQ(mail.headers.count("bcc"), 0u);
  EXPECT_EQ(mail.headers.at("mime-version"), "1.0");
  // std::regex: GoogleTest's own matcher knows no classes or counts on Windows.
  EXPECT_TRUE(
      std::regex_match(mail.headers.at("message-id"), std::regex("<[0-9a-f]{32}@example\\.test>")))
      << mail.headers.at("message-id");
  EXPECT_EQ(mail.headers.count("date"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpMessageEncodingTest,
    ::testing::Values(
        EncodingCase{"Ascii", "Address changed", "New IPv4 address is 192.0.2.7", "7bit"},
        EncodingCase{"NonAsciiAcrossEncodedWords",
                     "Adresse geändert – 新しいアドレス – Größenänderung für ünïcödé-Namen",
                     "Neue Adresse: 2001:db8::1 – grüße", "base64"},
        EncodingCase{"LongAsciiSubject", std::string(40, 'x') + " " + std::string(60, 'y'), "body",
                     "7bit"},
        EncodingCase{"LineBreakInSubjectStaysInside", "Hello\r\nBcc: victim@example.test", "body",
                     "7bit"},
        EncodingCase{"LeadingDot", "Dots", ".hidden", "7bit"},
        EncodingCase{"SingleDot", "Dots", ".", "7bit"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(SmtpClientTest, PortOutsideRangeFailsWithoutWrapping) {
  SmtpServer server(Accepting());
  for (const std::int32_t port : {0, -1, server.Port() + 65536, 99999}) {
    SmtpClient client;
    client.Host = "localhost";
    client.Port = port;
    const MailResult result = client.Send(kCredentials, kMessage);
    EXPECT_EQ(result.outcome, MailOutcome::NotEstablished) << port;
    EXPECT_THAT(result.detail,
                HasSubstr("the SMTP port " + std::to_string(port) + " is outside 1 to 65535"));
  }
  EXPECT_THAT(server.Events(), IsEmpty()) << "a wrapped port reached the server";
}

TEST(SmtpClientTest, RefusedConnectionIsNotEstablished) {
  const test::RefusingPort port;
  SmtpClient client;
  client.Host = "127.0.0.1";
  client.Port = port.Port();

  const MailResult result = client.Send(kCredentials, kMessage);

  EXPECT_EQ(result.outcome, MailOutcome::NotEstablished);
  EXPECT_THAT(result.detail, HasSubstr("cannot connect to 127.0.0.1 port"));
}

TEST(SmtpClientTest, WholeExchangeIsBoundedWhateverEachReplyTakes) {
  using Clock = std::chrono::steady_clock;
  // Each reply comes well inside the reply time-out; only the bound on the whole exchange
  // ends these.
  const struct {
    const char* name;
    SmtpServerOptions options;
  } cases[] = {
      {"slow replies", Accepting([](SmtpServerOptions& o) { o.reply_delay = 400ms; })},
      {"silent server", Accepting([](SmtpServerOptions& o) { o.silent = true; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpServer server(c.options);
    SmtpClient client;
    client.Host = "localhost";
    client.Port = server.Port();
    client.ReplyTimeout = 10s;
    client.ExchangeTimeout = 1500ms;
    const auto start = Clock::now();
    const MailResult result = client.Send(kCredentials, kMessage);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::cout << c.name << ": the exchange ended after " << took.count() << " ms\n";
    EXPECT_NE(result.outcome, MailOutcome::Sent);
    EXPECT_THAT(result.detail, HasSubstr("the SMTP exchange took longer than 1500 ms"));
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 5s);
    EXPECT_THAT(server.Mails(), IsEmpty());
  }
}

// A stop request a test can make.
class TestStop : public StopRequest {
 public:
  bool Requested() const override { return requested_; }
  std::atomic<bool> requested_{false};
};

TEST(SmtpClientTest, StopAbandonsTheExchangeInProgressAndTheNext) {
  using Clock = std::chrono::steady_clock;
  SmtpServer server(Accepting([](SmtpServerOptions& o) { o.silent = true; }));
  TestStop stop;
  SmtpClient client;
  client.Host = "localhost";
  client.Port = server.Port();
  client.Stop = &stop;
  Clock::time_point stopped_at;
  std::thread stopper([&] {
    std::this_thread::sleep_for(500ms);
    stopped_at = Clock::now();
    stop.requested_ = true;
  });
  const MailResult stuck = client.Send(kCredentials, kMessage);
  const auto returned = Clock::now();
  stopper.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped_at);
  std::cout << "stuck mail abandoned " << took.count() << " ms after the stop\n";
  EXPECT_EQ(stuck.outcome, MailOutcome::NotEstablished);
  EXPECT_EQ(stuck.detail, "abandoned: the service is stopping");
  // Far inside the reply timeout, with room for a busy machine under Wine.
  EXPECT_LT(took, 5s);

  const MailResult next = client.Send(kCredentials, kMessage);
  EXPECT_EQ(next.detail, "abandoned: the service is stopping");
}

TEST(SmtpClientTest, AddressWithLineBreakIsNotSentAtAll) {
  SmtpServer server(Accepting());
  SmtpClient client;
  client.Host = "localhost";
  client.Port = server.Port();
  MailMessage message = kMessage;
  message.to = "ddns@example.test>\r\nRCPT TO:<victim@example.test";

  const MailResult result = client.Send(kCredentials, message);

  EXPECT_EQ(result.outcome, MailOutcome::NotSent);
  EXPECT_THAT(server.Events(), IsEmpty());
}

}  // namespace
}  // namespace vantrel::platform
