// A name of the test's own choosing with two addresses: only the Linux build can have one,
// through a private /etc/hosts in a mount namespace; Wine looks names up through the host's
// resolver, outside any namespace a test makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/net/tcp_socket.h"
#include "platform/smtp/smtp_client.h"
#include "tests/support/private_files.h"
#include "tests/support/smtp_server.h"

namespace vantrel::platform {
namespace {

// The server listens on 127.0.0.2 only, so the name's first address, 127.0.0.1 at the same
// port, refuses; the mail must still go through the second.
TEST(SmtpClientTest, RefusingFirstAddressLeavesTheNextItsTurn) {
  test::SmtpServerOptions options;
  options.host = "127.0.0.2";
  options.username = "mailer";
  options.password = "s3cret pass";
  test::SmtpServer server(options);
  const std::string port = std::to_string(server.Port());
  const std::string outcome = test::WithPrivateFiles(
      {{"/etc/hosts", "127.0.0.1 localhost\n127.0.0.1 mail.test\n127.0.0.2 mail.test\n"}}, [&] {
        std::ostringstream out;
        for (const TcpAddress& address : LookUpTcp("mail.test", port).addresses) {
          out << NumericAddress(address) << " ";
        }
        SmtpClient client;
        client.Host = "mail.test";
        client.Port = server.Port();
        const MailResult result =
            client.Send({"mailer", "s3cret pass"},
                        {"ddns@example.test", "ddns@example.test", "Address changed", "body"});
        out << "\n"
            << (result.outcome == MailOutcome::Sent ? "sent" : "not sent: " + result.detail);
        return out.str();
      });
  if (outcome.starts_with("skip: ")) GTEST_SKIP() << outcome.substr(6);

  EXPECT_EQ(outcome, "127.0.0.1 127.0.0.2 \nsent");
  ASSERT_EQ(server.Mails().size(), 1u);
  EXPECT_EQ(server.Mails()[0].subject, "Address changed");
}

}  // namespace
}  // namespace vantrel::platform
