// The SMTP connection on Linux: POSIX sockets, and a TLS session after STARTTLS.
#include "platform/smtp_transport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/detached_call.h"
#include "platform/error_text.h"
#include "platform/linux/unique_fd.h"
#include "platform/smtp_client.h"
#include "platform/tls_session.h"

namespace vantrel::platform {
namespace {

using Clock = SmtpTransport::Clock;
using std::chrono::milliseconds;

// The server's addresses, or why there are none.
struct NameLookup {
  std::string error;
  std::shared_ptr<addrinfo> addresses;
};

void FreeAddresses(addrinfo* addresses) {
  if (addresses != nullptr) ::freeaddrinfo(addresses);
}

// Plain text per TLS record.
constexpr std::size_t kMaxRecordPlain = 16384;

// One TCP connection to the server, plain or, after StartTls, over TLS. The TLS session works
// on memory and this class moves the bytes, so every socket call has the time limit and none
// can raise SIGPIPE.
class Connection final : public SmtpTransport {
 public:
  explicit Connection(const SmtpClient& client) : limits_(client) {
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
      SendAll(TlsStep(*tls_, [&] { return tls_->TakeOutgoing(); }), deadline);
      data.remove_prefix(piece.size());
    }
  }

  std::string ReadSome(Clock::time_point deadline) override {
    if (!tls_) return ReceiveSome(deadline);
    for (;;) {
      std::string plain = TlsStep(*tls_, [&] { return tls_->Decrypt(); });
      SendAll(TlsStep(*tls_, [&] { return tls_->TakeOutgoing(); }), deadline);
      if (!plain.empty()) return plain;
      const std::string received = ReceiveSome(deadline);
      TlsStep(*tls_, [&] { tls_->Feed(received); });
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
      SendAll(TlsStep(*tls, [&] { return tls->TakeOutgoing(); }), deadline);
      if (done) break;
      const std::string received = ReceiveSome(deadline);
      TlsStep(*tls, [&] { tls->Feed(received); });
    }
    tls_ = std::move(tls);
  }

 private:
  [[noreturn]] static void Fail(const std::string& detail) { throw SmtpTransportError(detail); }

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

  void Connect(const std::string& host, std::int32_t port, milliseconds timeout) {
    const std::string service = std::to_string(port);
    // The lookup takes no time-out of its own: a stop or the exchange's bound leaves it behind.
    const NameLookup lookup = WaitForDetachedCall(
        [host, service] {
          addrinfo hints{};
          hints.ai_family = AF_UNSPEC;
          hints.ai_socktype = SOCK_STREAM;
          hints.ai_flags = AI_NUMERICSERV;
          addrinfo* found = nullptr;
          const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
          return NameLookup{resolved != 0 ? ::gai_strerror(resolved) : "",
                            std::shared_ptr<addrinfo>(found, FreeAddresses)};
        },
        [this] { return limits_.NextWait(Clock::time_point::max()); });
    if (!lookup.error.empty()) Fail("cannot find the SMTP server " + host + ": " + lookup.error);
    const std::shared_ptr<addrinfo>& addresses = lookup.addresses;
    const auto deadline = Clock::now() + timeout;
    std::string last_error = "no address";
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
      UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address->ai_protocol));
      if (!fd.Valid()) {
        last_error = ErrnoText(errno);
        continue;
      }
      if (::connect(fd.Get(), address->ai_addr, address->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
          last_error = ErrnoText(errno);
          continue;
        }
        if (!WaitReady(fd.Get(), POLLOUT, deadline)) {
          last_error = "no connection within " + DurationText(timeout);
          break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) {
          last_error = ErrnoText(error);
          continue;
        }
      }
      fd_ = std::move(fd);
      return;
    }
    Fail("cannot connect to " + host + " port " + service + ": " + last_error);
  }

  // Waits until `fd` is ready for `events`; false when the deadline passed first. Fails when
  // the whole exchange ran out of time or the service is stopping.
  bool WaitReady(int fd, short events, Clock::time_point deadline) const {
    for (;;) {
      const milliseconds wait = limits_.NextWait(deadline);
      if (wait.count() <= 0) return false;
      pollfd entry{fd, events, 0};
      const int ready =
          ::poll(&entry, 1, static_cast<int>(std::min<long long>(wait.count(), INT_MAX)));
      // An error or hang-up counts as ready: the next call on the socket reports it.
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) Fail("cannot wait for the SMTP server: " + ErrnoText(errno));
    }
  }

  void SendAll(std::string_view data, Clock::time_point deadline) const {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd_.Get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (sent >= 0) {
        data.remove_prefix(static_cast<std::size_t>(sent));
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitReady(fd_.Get(), POLLOUT, deadline)) {
          Fail("the SMTP server took no data within " + DurationText(limits_.ReplyTimeout()));
        }
      } else if (errno != EINTR) {
        Fail("the connection to the SMTP server failed: " + ErrnoText(errno));
      }
    }
  }

  std::string ReceiveSome(Clock::time_point deadline) const {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t received = ::recv(fd_.Get(), buffer.data(), buffer.size(), 0);
      if (received > 0) return std::string(buffer.data(), static_cast<std::size_t>(received));
      if (received == 0) Fail("the SMTP server closed the connection");
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitReady(fd_.Get(), POLLIN, deadline)) {
          Fail("no reply from the SMTP server within " + DurationText(limits_.ReplyTimeout()));
        }
      } else if (errno != EINTR) {
        Fail("the connection to the SMTP server failed: " + ErrnoText(errno));
      }
    }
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
    static_cast<void>(::send(fd_.Get(), alert.data(), alert.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
  }

  SmtpWaitLimits limits_;
  UniqueFd fd_;
  std::unique_ptr<TlsSession> tls_;
};

}  // namespace

std::unique_ptr<SmtpTransport> ConnectSmtpTransport(const SmtpClient& client) {
  return std::make_unique<Connection>(client);
}

std::string OwnHostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "localhost";
  return name.data();
}

}  // namespace vantrel::platform
