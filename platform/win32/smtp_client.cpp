// The SMTP connection on Windows: Winsock, and a TLS session after STARTTLS.
#include "platform/smtp_transport.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/c_handle.h"
#include "platform/detached_call.h"
#include "platform/smtp_client.h"
#include "platform/tls_session.h"
#include "platform/win32/win32_text.h"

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

std::string SocketErrorText() {
  return Win32ErrorText(static_cast<unsigned long>(::WSAGetLastError()));
}

// Winsock, started for as long as a connection lives.
class WinsockUse {
 public:
  WinsockUse() {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  WinsockUse(const WinsockUse&) = delete;
  WinsockUse& operator=(const WinsockUse&) = delete;
  ~WinsockUse() {
    if (started_) ::WSACleanup();
  }
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

// Sole owner of a socket; closes it once.
class UniqueSocket {
 public:
  UniqueSocket() = default;
  explicit UniqueSocket(SOCKET socket) : socket_(socket) {}
  UniqueSocket(UniqueSocket&& other) noexcept
      : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  UniqueSocket& operator=(UniqueSocket&& other) noexcept {
    if (this != &other) {
      Close();
      socket_ = std::exchange(other.socket_, INVALID_SOCKET);
    }
    return *this;
  }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;
  ~UniqueSocket() { Close(); }

  SOCKET Get() const { return socket_; }
  bool Valid() const { return socket_ != INVALID_SOCKET; }

 private:
  void Close() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }

  SOCKET socket_ = INVALID_SOCKET;
};

// One TCP connection to the server, plain or, after StartTls, over TLS. The TLS session works
// on memory and this class moves the bytes, so every socket call has the time limit.
class Connection final : public SmtpTransport {
 public:
  explicit Connection(const SmtpClient& client) : limits_(client) {
    if (!winsock_.Started()) Fail("cannot start Windows Sockets");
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
          // Winsock stays started while a lookup left behind still runs.
          const WinsockUse winsock;
          addrinfo* found = nullptr;
          // The error is the lookup thread's own.
          const bool resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0;
          return NameLookup{resolved ? "" : SocketErrorText(),
                            std::shared_ptr<addrinfo>(found, FreeAddresses)};
        },
        [this] { return limits_.NextWait(Clock::time_point::max()); });
    if (!lookup.error.empty()) Fail("cannot find the SMTP server " + host + ": " + lookup.error);
    const std::shared_ptr<addrinfo>& addresses = lookup.addresses;
    const auto deadline = Clock::now() + timeout;
    std::string last_error = "no address";
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
      UniqueSocket socket(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
      u_long nonblocking = 1;
      if (!socket.Valid() || ::ioctlsocket(socket.Get(), FIONBIO, &nonblocking) != 0) {
        last_error = SocketErrorText();
        continue;
      }
      if (::connect(socket.Get(), address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
          last_error = SocketErrorText();
          continue;
        }
        if (!WaitReady(socket.Get(), POLLWRNORM, deadline)) {
          last_error = "no connection within " + DurationText(timeout);
          break;
        }
        int error = 0;
        int length = sizeof error;
        if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                         &length) != 0) {
          error = ::WSAGetLastError();
        }
        if (error != 0) {
          last_error = Win32ErrorText(static_cast<unsigned long>(error));
          continue;
        }
      }
      socket_ = std::move(socket);
      return;
    }
    Fail("cannot connect to " + host + " port " + service + ": " + last_error);
  }

  // Waits until `socket` is ready for `events`; false when the deadline passed first. Fails
  // when the whole exchange ran out of time or the service is stopping.
  bool WaitReady(SOCKET socket, short events, Clock::time_point deadline) const {
    for (;;) {
      const milliseconds wait = limits_.NextWait(deadline);
      if (wait.count() <= 0) return false;
      WSAPOLLFD entry{socket, events, 0};
      const int ready =
          ::WSAPoll(&entry, 1, static_cast<int>(std::min<long long>(wait.count(), INT_MAX)));
      // An error or hang-up counts as ready: the next call on the socket reports it.
      if (ready > 0) return true;
      if (ready < 0) Fail("cannot wait for the SMTP server: " + SocketErrorText());
    }
  }

  void SendAll(std::string_view data, Clock::time_point deadline) const {
    while (!data.empty()) {
      const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
      const int sent = ::send(socket_.Get(), data.data(), chunk, 0);
      if (sent >= 0) {
        data.remove_prefix(static_cast<std::size_t>(sent));
      } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
        if (!WaitReady(socket_.Get(), POLLWRNORM, deadline)) {
          Fail("the SMTP server took no data within " + DurationText(limits_.ReplyTimeout()));
        }
      } else {
        Fail("the connection to the SMTP server failed: " + SocketErrorText());
      }
    }
  }

  std::string ReceiveSome(Clock::time_point deadline) const {
    std::array<char, 4096> buffer{};
    for (;;) {
      const int received = ::recv(socket_.Get(), buffer.data(), static_cast<int>(buffer.size()), 0);
      if (received > 0) return std::string(buffer.data(), static_cast<std::size_t>(received));
      if (received == 0) Fail("the SMTP server closed the connection");
      if (::WSAGetLastError() != WSAEWOULDBLOCK) {
        Fail("the connection to the SMTP server failed: " + SocketErrorText());
      }
      if (!WaitReady(socket_.Get(), POLLRDNORM, deadline)) {
        Fail("no reply from the SMTP server within " + DurationText(limits_.ReplyTimeout()));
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
    const int length = static_cast<int>(std::min<std::size_t>(alert.size(), INT_MAX));
    static_cast<void>(::send(socket_.Get(), alert.data(), length, 0));
  }

  WinsockUse winsock_;  // first in, last out: the socket is closed before Winsock ends
  SmtpWaitLimits limits_;
  UniqueSocket socket_;
  std::unique_ptr<TlsSession> tls_;
};

}  // namespace

std::unique_ptr<SmtpTransport> ConnectSmtpTransport(const SmtpClient& client) {
  return std::make_unique<Connection>(client);
}

std::string OwnHostName() {
  std::array<wchar_t, 256> name{};
  DWORD length = static_cast<DWORD>(name.size());
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length) || length == 0) {
    return "localhost";
  }
  return WideToUtf8(std::wstring_view(name.data(), length));
}

}  // namespace vantrel::platform
