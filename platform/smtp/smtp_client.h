#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/service/stop_request.h"

namespace vantrel::platform {

// The user name and password both SASL mechanisms take.
struct UserPassProvider {
  std::string Username;
  std::string Password;
};

// A plain-text mail with one recipient. Text is UTF-8; the client encodes it for the wire.
struct MailMessage {
  std::string from;
  std::string to;
  std::string subject;
  std::string body;  // one line
};

enum class MailOutcome {
  Sent,              // the server took the message, and QUIT was answered
  NotEstablished,    // a bad port, connect, greeting, EHLO/HELO, STARTTLS, TLS, SASL or QUIT failed
  NotAuthenticated,  // the login ended without an error but without the server's confirmation
  NotSent,           // the login would have crossed the network in the clear; or after the
                     // login: the sender, the recipient or the message was refused, or the
                     // exchange broke off before the server took the message
};

struct MailResult {
  MailOutcome outcome = MailOutcome::NotEstablished;
  // What went wrong, in words a user can read, with the server's reply when there was one;
  // never holds the credentials. Empty when the mail was sent.
  std::string detail;
};

// The SMTP client both programs use. One call to Send is one connection: the 220 greeting,
// EHLO with this host's name (HELO when refused), STARTTLS when offered (TLS 1.0 to 1.2, the
// server verified against the system's roots, which SSL_CERT_FILE can replace, and against
// Host), SASL PLAIN then LOGIN among the mechanisms the server announces, MAIL, RCPT, DATA,
// QUIT. Without TLS the login goes only to a server on the loopback network; any other
// server gets QUIT instead. The connection is closed on every path.
class SmtpClient {
 public:
  std::string Host;
  std::int32_t Port = 25;  // outside 1 to 65535 the call fails without connecting
  // For the TCP connection (all of the host's addresses together), and for each reply or
  // each write; a silent server costs at most these.
  std::chrono::milliseconds ConnectTimeout{10'000};
  std::chrono::milliseconds ReplyTimeout{30'000};
  // For the whole exchange, from connecting to the reply to QUIT: a server that answers each
  // command just inside ReplyTimeout still costs no more than this.
  std::chrono::milliseconds ExchangeTimeout{120'000};
  // An exchange in progress, or one about to start, is abandoned once this is requested.
  const StopRequest* Stop = nullptr;

  [[nodiscard]] MailResult Send(const UserPassProvider& credentials,
                                const MailMessage& message) const;
};

}  // namespace vantrel::platform
