// The connection under the SMTP dialogue, the same on every system: the system's TCP socket
// and, after STARTTLS, its TLS session, which works on memory. This class moves the bytes, so
// every wait on the socket has its time limit and watches the stop request.
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/tcp_socket.h"
#include "platform/net/tls_session.h"
#include "platform/smtp/smtp_client.h"
#include "platform/smtp/smtp_transport.h"
#include "platform/system/detached_call.h"

namespace vantrel::platform {
namespace {

using Clock = SmtpTransport::Clock;
using std::chrono::milliseconds;

// Plain text per TLS record.
constexpr std::size_t kMaxRecordPlain = 16384;

// "10 s", or "1500 ms" when not whole seconds.
std::string DurationText(milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

// The time limits every wait shares: the reply time-out, the whole exchange's bound from
// connecting on, and the client's stop request.
class WaitLimits {
 public:
  explicit WaitLimits(const SmtpClient& client)
      : reply_timeout_(client.ReplyTimeout),
        exchange_timeout_(client.ExchangeTimeout),
        exchange_deadline_(Clock::now() + client.ExchangeTimeout),
        stop_(client.Stop) {}

  milliseconds ReplyTimeout() const { return reply_timeout_; }

  // How long the next wait for the socket may last on the way to `deadline`: never past the
  // exchange's bound, and in slices while a stop is watched; zero once `deadline` has passed.
  // Throws SmtpTransportError when the exchange ran out of time or a stop was requested.
  milliseconds NextWait(Clock::time_point deadline) const {
    if (stop_ != nullptr && stop_->Requested()) {
      throw SmtpTransportError("abandoned: the service is stopping");
    }
    const auto now = Clock::now();
    if (now >= exchange_deadline_) {
      throw SmtpTransportError("the SMTP exchange took longer than " +
                               DurationText(exchange_timeout_));
    }
    const auto left = std::chrono::ceil<milliseconds>(deadline - now);
    if (left.count() <= 0) return milliseconds{0};
    milliseconds wait = std::min(left, std::chrono::ceil<milliseconds>(exchange_deadline_ - now));
    if (stop_ != nullptr) wait = std::min(wait, kStopPollInterval);
    return wait;
  }

 private:
  milliseconds reply_timeout_;
  milliseconds exchange_timeout_;
  Clock::time_point exchange_deadline_;
  const StopRequest* stop_;
};

// One TCP connection to the server, plain or, after StartTls, over TLS.
class Connection final : public SmtpTransport {
 public:
  explicit Connection(const SmtpClient& client) : limits_(client) {
    if (sockets_.Failure()) Fail(sockets_.Failure().message);
    Connect(client.Host, client.Port, client.ConnectTimeout);
  }

  void Write(std::string_view data) override {
    const auto deadline = Clock::now() + limits_.ReplyTimeout();
    if (!tls_) {
      SendAll(data, deadline);
      return;
    }
    while (!data.empty()) {
      const std::string_view piece = data.substr(0, kMaxRecordPlain);
      TlsStep(*tls_, [&] { tls_->Encrypt(piece); });
      FlushTls(*tls_, deadline);
      data.remove_prefix(piece.size());
    }
  }

  std::string ReadSome(Clock::time_point deadline) override {
    if (!tls_) return ReceiveSome(deadline);
    for (;;) {
      std::string plain = TlsStep(*tls_, [&] { return tls_->Decrypt(); });
      FlushTls(*tls_, deadline);
      if (!plain.empty()) return plain;
      FeedTls(*tls_, deadline);
    }
  }

  void StartTls(const std::string& host) override {
    const auto deadline = Clock::now() + limits_.ReplyTimeout();
    std::unique_ptr<TlsSession> tls;
    try {
      tls = std::make_unique<TlsSession>(host, "the SMTP server");
    } catch (const TlsError& error) {
      Fail(error.what());
    }
    for (;;) {
      const bool done = TlsStep(*tls, [&] { return tls->Handshake(); });
      FlushTls(*tls, deadline);
      if (done) break;
      FeedTls(*tls, deadline);
    }
    tls_ = std::move(tls);
  }

  bool ServerOnLoopback() const override { return loopback_; }

 private:
  [[noreturn]] static void Fail(const std::string& detail) { throw SmtpTransportError(detail); }

  // Tries the server's addresses in turn, each within `timeout`: one that refuses or does not
  // answer in time leaves the next its chance, as long as the exchange's own bound allows.
  void Connect(const std::string& host, std::int32_t port, milliseconds timeout) {
    const std::string service = std::to_string(port);
    // The lookup takes no time-out of its own: a stop or the exchange's bound leaves it behind.
    const TcpLookup lookup =
        WaitForDetachedCall([host, service] { return LookUpTcp(host, service); },
                            [this] { return limits_.NextWait(Clock::time_point::max()); });
    if (lookup.error) Fail("cannot find the SMTP server " + host + ": " + lookup.error.message);
    std::string last_error = "no address";
    for (const TcpAddress& address : lookup.addresses) {
      const auto deadline = Clock::now() + timeout;
      TcpSocket socket;
      const SocketResult started = socket.Connect(address);
      if (started.status == SocketStatus::Failed) {
        last_error = started.error.message;
        continue;
      }
      if (started.status == SocketStatus::WouldBlock) {
        if (!WaitReady(socket, SocketWait::Writable, deadline)) {
          last_error = "no connection within " + DurationText(timeout);
          continue;
        }
        const SocketResult connected = socket.FinishConnect();
        if (connected.status == SocketStatus::Failed) {
          last_error = connected.error.message;
          continue;
        }
      }
      socket_ = std::move(socket);
      // Judged on the address connected to, whatever name led to it.
      loopback_ = IsLoopback(address);
      return;
    }
    Fail("cannot connect to " + host + " port " + service + ": " + last_error);
  }

  // Waits until `socket` is ready; false when the deadline passed first. Fails when the whole
  // exchange ran out of time or the service is stopping.
  bool WaitReady(const TcpSocket& socket, SocketWait what, Clock::time_point deadline) const {
    for (;;) {
      const milliseconds wait = limits_.NextWait(deadline);
      if (wait.count() <= 0) return false;
      const SocketResult ready = socket.WaitReady(what, wait);
      if (ready.status == SocketStatus::Done) return true;
      if (ready.status == SocketStatus::Failed) {
        Fail("cannot wait for the SMTP server: " + ready.error.message);
      }
    }
  }

  void SendAll(std::string_view data, Clock::time_point deadline) const {
    while (!data.empty()) {
      const SocketResult sent = socket_.Send(data);
      if (sent.status == SocketStatus::Failed) {
        Fail("the connection to the SMTP server failed: " + sent.error.message);
      }
      if (sent.status == SocketStatus::Done) {
        data.remove_prefix(sent.bytes);
      } else if (!WaitReady(socket_, SocketWait::Writable, deadline)) {
        Fail("the SMTP server took no data within " + DurationText(limits_.ReplyTimeout()));
      }
    }
  }

  std::string ReceiveSome(Clock::time_point deadline) const {
    std::array<char, 4096> buffer{};
    for (;;) {
      const SocketResult received = socket_.Receive(buffer);
      if (received.status == SocketStatus::Failed) {
        Fail("the connection to the SMTP server failed: " + received.error.message);
      }
      if (received.status == SocketStatus::Done) {
        if (received.bytes == 0) Fail("the SMTP server closed the connection");
        return std::string(buffer.data(), received.bytes);
      }
      if (!WaitReady(socket_, SocketWait::Readable, deadline)) {
        Fail("no reply from the SMTP server within " + DurationText(limits_.ReplyTimeout()));
      }
    }
  }

  // Runs a step of `tls`; its failure is the connection's.
  template <typename Step>
  auto TlsStep(TlsSession& tls, const Step& step) const -> decltype(step()) {
    try {
      return step();
    } catch (const TlsError& error) {
      SendAlert(tls);
      Fail(error.what());
    }
  }

  // Sends what `tls` has written for the server.
  void FlushTls(TlsSession& tls, Clock::time_point deadline) const {
    SendAll(TlsStep(tls, [&] { return tls.TakeOutgoing(); }), deadline);
  }

  // Hands the server's next bytes to `tls`.
  void FeedTls(TlsSession& tls, Clock::time_point deadline) const {
    const std::string received = ReceiveSome(deadline);
    TlsStep(tls, [&] { tls.Feed(received); });
  }

  // Tells the server why the TLS session failed, if the socket takes it at once; the failure
  // reported is the session's, whatever happens here.
  void SendAlert(TlsSession& tls) const {
    std::string alert;
    try {
      alert = tls.TakeOutgoing();
    } catch (const TlsError&) {
      return;
    }
    static_cast<void>(socket_.Send(alert));
  }

  SocketSystem sockets_;  // first in, last out: the socket is closed before the system ends
  WaitLimits limits_;
  TcpSocket socket_;
  bool loopback_ = false;
  std::unique_ptr<TlsSession> tls_;
};

}  // namespace

std::unique_ptr<SmtpTransport> ConnectSmtpTransport(const SmtpClient& client) {
  return std::make_unique<Connection>(client);
}

}  // namespace vantrel::platform
