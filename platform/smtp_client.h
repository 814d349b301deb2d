#pragma once

#include <cstdint>
#include <string>

namespace vantrel::platform {

// The user name and password both SASL mechanisms take.
struct UserPassProvider {
  std::string Username;
  std::string Password;
};

struct MailMessage {
  std::string from;
  std::string to;
  std::string subject;
  std::string body;  // one line
};

enum class MailOutcome {
  Sent,              // handed over and the connection closed
  NotEstablished,    // connect, greeting, EHLO/HELO, STARTTLS, TLS, SASL or QUIT failed
  NotAuthenticated,  // authentication raised no error but reported no success
  Refused,           // the server refused the sender, the recipient or the message
};

struct MailResult {
  MailOutcome outcome = MailOutcome::NotEstablished;
  std::string detail;  // what went wrong, for a log line or a message box
};

// The SMTP client both programs use: EHLO (HELO when refused), STARTTLS when offered with the
// peer verified against the system's roots and Host, SASL PLAIN then LOGIN, MAIL, RCPT,
// DATA, QUIT. The connection is closed on every path.
class SmtpClient {
 public:
  std::string Host;
  std::int32_t Port = 25;

  [[nodiscard]] MailResult Send(const UserPassProvider& credentials, const MailMessage& message);
};

}  // namespace vantrel::platform
