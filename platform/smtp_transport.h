#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::platform {

class SmtpClient;
class StopRequest;

// The connection under the SMTP dialogue: a TCP stream to the server that can turn into
// TLS. Each system has its own (OpenSSL over POSIX sockets, Schannel over Winsock); the
// dialogue is the same on every system.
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
};

// A broken connection, a time limit passed, or a TLS failure, in words a user can read.
// The dialogue decides what it means for the mail.
class SmtpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The time limits every wait of a transport shares: the reply time-out, the whole exchange's
// bound from connecting on, and the client's stop request.
class SmtpWaitLimits {
 public:
  explicit SmtpWaitLimits(const SmtpClient& client);

  std::chrono::milliseconds ReplyTimeout() const { return reply_timeout_; }
  // How long the next wait for the socket may last on the way to `deadline`: never past the
  // exchange's bound, and in slices while a stop is watched; zero once `deadline` has passed.
  // Throws SmtpTransportError when the exchange ran out of time or a stop was requested.
  std::chrono::milliseconds NextWait(SmtpTransport::Clock::time_point deadline) const;

 private:
  std::chrono::milliseconds reply_timeout_;
  std::chrono::milliseconds exchange_timeout_;
  SmtpTransport::Clock::time_point exchange_deadline_;
  const StopRequest* stop_;
};

// Connects to the client's server (all of its addresses within ConnectTimeout together);
// every later write, and the handshake, has ReplyTimeout; every wait ends at the latest when
// ExchangeTimeout has passed since connecting, or soon after the client's Stop is requested.
// Throws SmtpTransportError.
std::unique_ptr<SmtpTransport> ConnectSmtpTransport(const SmtpClient& client);

// This machine's name for EHLO and HELO.
std::string OwnHostName();

// "10 s", or "1500 ms" when not whole seconds.
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace vantrel::platform
