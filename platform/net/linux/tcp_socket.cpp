// TCP sockets on Linux: POSIX sockets, non-blocking, never raising SIGPIPE.
#include "platform/net/tcp_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/system/c_handle.h"
#include "platform/system/error_text.h"

namespace vantrel::platform {
namespace {

// The connection itself failed: the peer or the network between refused or broke it.
SocketResult ConnectionFailed(int error) {
  const ErrorCode code = error == ETIMEDOUT ? ErrorCode::Timeout : ErrorCode::Network;
  return {SocketStatus::Failed, 0, {code, ErrnoText(error)}};
}

// The system could not do what was asked of it.
SocketResult SystemFailed(int error) {
  return {SocketStatus::Failed, 0, {ErrorCode::System, ErrnoText(error)}};
}

// The result of a send or receive that returned `count`, with errno where it failed.
SocketResult Moved(ssize_t count) {
  if (count >= 0) return {SocketStatus::Done, static_cast<std::size_t>(count), {}};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {SocketStatus::WouldBlock, 0, {}};
  return ConnectionFailed(errno);
}

}  // namespace

TcpLookup LookUpTcp(const std::string& host, const std::string& port, TcpFamily family) {
  addrinfo hints{};
  hints.ai_family = family == TcpFamily::IPv4   ? AF_INET
                    : family == TcpFamily::IPv6 ? AF_INET6
                                                : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (resolved != 0) return {{}, {ErrorCode::Network, ::gai_strerror(resolved)}};
  const CHandle<addrinfo, ::freeaddrinfo> owner(found);
  return {TcpAddresses(found), {}};
}

bool IsLoopback(const TcpAddress& address) {
  return IsLoopbackAddress<sockaddr_in, sockaddr_in6>(address, AF_INET, AF_INET6);
}

std::string NumericAddress(const TcpAddress& address) {
  char text[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes.data()),
                    static_cast<socklen_t>(address.bytes.size()), text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
    return {};
  }
  return text;
}

// Linux has nothing to start.
SocketSystem::SocketSystem() = default;
SocketSystem::~SocketSystem() = default;

void TcpSocket::Close() noexcept {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

SocketResult TcpSocket::Connect(const TcpAddress& address) {
  Close();
  const int fd =
      ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
  if (fd < 0) return SystemFailed(errno);
  handle_ = fd;
  sockaddr_storage storage{};
  const auto length = static_cast<socklen_t>(std::min(address.bytes.size(), sizeof storage));
  std::memcpy(&storage, address.bytes.data(), length);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) == 0) return {};
  if (errno == EINPROGRESS) return {SocketStatus::WouldBlock, 0, {}};
  return ConnectionFailed(errno);
}

SocketResult TcpSocket::FinishConnect() const {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return SystemFailed(errno);
  }
  if (error != 0) return ConnectionFailed(error);
  return {};
}

SocketResult TcpSocket::WaitReady(SocketWait what, std::chrono::milliseconds wait) const {
  const short events = what == SocketWait::Readable ? POLLIN : POLLOUT;
  pollfd entry{static_cast<int>(handle_), events, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(wait.count(), INT_MAX)));
  if (ready > 0) return {};
  // Interrupted: the caller's next wait starts from its own clock.
  if (ready == 0 || errno == EINTR) return {SocketStatus::WouldBlock, 0, {}};
  return SystemFailed(errno);
}

SocketResult TcpSocket::Send(std::string_view data) const {
  ssize_t sent = 0;
  do {
    sent = ::send(static_cast<int>(handle_), data.data(), data.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return Moved(sent);
}

SocketResult TcpSocket::Receive(std::span<char> buffer) const {
  ssize_t received = 0;
  do {
    received = ::recv(static_cast<int>(handle_), buffer.data(), buffer.size(), 0);
  } while (received < 0 && errno == EINTR);
  return Moved(received);
}

std::string OwnHostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "localhost";
  return name.data();
}

}  // namespace vantrel::platform
