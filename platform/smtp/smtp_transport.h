#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::platform {

class SmtpClient;

// The connection under the SMTP dialogue: a TCP stream to the server that can turn into
// TLS. One implementation serves every system (smtp_connection.cpp, over the system's TCP
// socket and TLS session).
class SmtpTransport {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~SmtpTransport() = default;
  // Sends all of `data` within the reply time limit.
  virtual void Write(std::string_view data) = 0;
  // Some bytes from the server, at least one; waits until `deadline` at most.
  virtual std::string ReadSome(Clock::time_point deadline) = 0;
  // The TLS handshake: TLS 1.0 to 1.2, the server's chain verified against the system's
  // roots and its certificate against `host`.
  virtual void StartTls(const std::string& host) = 0;
  // Whether the server's address is on the loopback network, so that nothing sent to it
  // leaves this machine.
  virtual bool ServerOnLoopback() const = 0;
};

// A broken connection, a time limit passed, or a TLS failure, in words a user can read.
// The dialogue decides what it means for the mail.
class SmtpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Connects to the client's server (all of its addresses within ConnectTimeout together);
// every later write, and the handshake, has ReplyTimeout; every wait ends at the latest when
// ExchangeTimeout has passed since connecting, or soon after the client's Stop is requested.
// Throws SmtpTransportError.
std::unique_ptr<SmtpTransport> ConnectSmtpTransport(const SmtpClient& client);

}  // namespace vantrel::platform
