// The SMTP connection on Linux: POSIX sockets, and OpenSSL after STARTTLS.
#include "platform/smtp_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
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

#include "platform/c_handle.h"
#include "platform/detached_call.h"
#include "platform/error_text.h"
#include "platform/smtp_client.h"
#include "platform/linux/unique_fd.h"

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

bool IsIpAddress(const std::string& host) {
  in6_addr v6{};
  in_addr v4{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 ||
         ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

// One TCP connection to the server, plain or, after StartTls, over TLS. OpenSSL works on
// memory buffers and this class moves the bytes, so every socket call has the time limit and
// none can raise SIGPIPE.
class Connection final : public SmtpTransport {
 public:
  explicit Connection(const SmtpClient& client) : limits_(client) {
    Connect(client.Host, client.Port, client.ConnectTimeout);
  }

  void Write(std::string_view data) override {
    const auto deadline = Clock::now() + limits_.ReplyTimeout();
    if (!ssl_) {
      SendAll(data, deadline);
      return;
    }
    while (!data.empty()) {
      ERR_clear_error();
      const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 16384));
      const int written = SSL_write(ssl_.get(), data.data(), chunk);
      if (written <= 0) Fail("TLS failure while writing: " + OpenSslErrorText());
      data.remove_prefix(static_cast<std::size_t>(written));
      FlushTls(deadline);
    }
  }

  std::string ReadSome(Clock::time_point deadline) override {
    if (!ssl_) return ReceiveSome(deadline);
    std::array<char, 4096> buffer{};
    for (;;) {
      ERR_clear_error();
      const int read = SSL_read(ssl_.get(), buffer.data(), static_cast<int>(buffer.size()));
      if (read > 0) return std::string(buffer.data(), static_cast<std::size_t>(read));
      const int error = SSL_get_error(ssl_.get(), read);
      FlushTls(deadline);
      if (error == SSL_ERROR_WANT_READ) {
        FeedTls(deadline);
      } else if (error == SSL_ERROR_ZERO_RETURN) {
        Fail("the SMTP server closed the connection");
      } else {
        Fail("TLS failure while reading: " + OpenSslErrorText());
      }
    }
  }

  void StartTls(const std::string& host) override {
    const auto deadline = Clock::now() + limits_.ReplyTimeout();
    ERR_clear_error();
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    if (!ctx_) Fail("cannot set up TLS: " + OpenSslErrorText());
    if (SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx_.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_default_verify_paths(ctx_.get()) != 1) {
      Fail("cannot set up TLS: " + OpenSslErrorText());
    }
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
    ssl_.reset(SSL_new(ctx_.get()));
    if (!ssl_) Fail("cannot set up TLS: " + OpenSslErrorText());
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_.get());
    if (IsIpAddress(host)) {
      if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
        Fail("cannot set up TLS: " + OpenSslErrorText());
      }
    } else {
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (SSL_set1_host(ssl_.get(), host.c_str()) != 1 ||
          // SSL_set_tlsext_host_name, without the macro's C cast.
          SSL_ctrl(ssl_.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                   const_cast<char*>(host.c_str())) != 1) {
        Fail("cannot set up TLS: " + OpenSslErrorText());
      }
    }
    CHandle<BIO, BIO_free> from_network(BIO_new(BIO_s_mem()));
    CHandle<BIO, BIO_free> to_network(BIO_new(BIO_s_mem()));
    if (!from_network || !to_network) Fail("cannot set up TLS: " + OpenSslErrorText());
    from_network_ = from_network.get();
    to_network_ = to_network.get();
    SSL_set_bio(ssl_.get(), from_network.release(), to_network.release());
    SSL_set_connect_state(ssl_.get());

    for (;;) {
      ERR_clear_error();
      const int result = SSL_do_handshake(ssl_.get());
      if (result == 1) {
        FlushTls(deadline);
        return;
      }
      if (SSL_get_error(ssl_.get(), result) == SSL_ERROR_WANT_READ) {
        FlushTls(deadline);
        FeedTls(deadline);
        continue;
      }
      const long verdict = SSL_get_verify_result(ssl_.get());
      const std::string reason =
          verdict != X509_V_OK
              ? "the SMTP server's certificate is not valid for " + host + ": " +
                    X509_verify_cert_error_string(verdict)
              : "the TLS handshake with the SMTP server failed: " + OpenSslErrorText();
      SendAlert();
      Fail(reason);
    }
  }

 private:
  [[noreturn]] static void Fail(const std::string& detail) { throw SmtpTransportError(detail); }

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

  // Sends what OpenSSL has written for the server.
  void FlushTls(Clock::time_point deadline) const {
    std::array<char, 16384> buffer{};
    while (BIO_ctrl_pending(to_network_) > 0) {
      const int taken = BIO_read(to_network_, buffer.data(), static_cast<int>(buffer.size()));
      if (taken <= 0) Fail("TLS failure: " + OpenSslErrorText());
      SendAll(std::string_view(buffer.data(), static_cast<std::size_t>(taken)), deadline);
    }
  }

  // Hands bytes from the server to OpenSSL.
  void FeedTls(Clock::time_point deadline) const {
    const std::string data = ReceiveSome(deadline);
    if (BIO_write(from_network_, data.data(), static_cast<int>(data.size())) !=
        static_cast<int>(data.size())) {
      Fail("TLS failure: " + OpenSslErrorText());
    }
  }

  // Tells the server why the handshake ended, if the socket takes it at once; the reason
  // reported to the caller is the handshake's, whatever happens here.
  void SendAlert() const {
    std::array<char, 1024> alert{};
    const int taken = BIO_read(to_network_, alert.data(), static_cast<int>(alert.size()));
    if (taken > 0) {
      static_cast<void>(::send(fd_.Get(), alert.data(), static_cast<std::size_t>(taken),
                               MSG_NOSIGNAL | MSG_DONTWAIT));
    }
    ERR_clear_error();
  }

  SmtpWaitLimits limits_;
  UniqueFd fd_;
  CHandle<SSL_CTX, SSL_CTX_free> ctx_;
  CHandle<SSL, SSL_free> ssl_;
  BIO* from_network_ = nullptr;  // owned by ssl_
  BIO* to_network_ = nullptr;    // owned by ssl_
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
