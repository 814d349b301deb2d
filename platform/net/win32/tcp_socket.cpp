// TCP sockets on Windows: Winsock, non-blocking.
#include "platform/net/tcp_socket.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "platform/system/c_handle.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel::platform {
namespace {

std::string SocketErrorText() {
  return Win32ErrorText(static_cast<unsigned long>(::WSAGetLastError()));
}

// The connection itself failed: the peer or the network between refused or broke it.
SocketResult ConnectionFailed(int error) {
  const ErrorCode code = error == WSAETIMEDOUT ? ErrorCode::Timeout : ErrorCode::Network;
  return {SocketStatus::Failed, 0, {code, Win32ErrorText(static_cast<unsigned long>(error))}};
}

// The system could not do what was asked of it; the thread's last socket error says why.
SocketResult SystemFailed() {
  return {SocketStatus::Failed, 0, {ErrorCode::System, SocketErrorText()}};
}

// The result of a send or receive that returned `count`, with the thread's last socket error
// where it failed.
SocketResult Moved(int count) {
  if (count >= 0) return {SocketStatus::Done, static_cast<std::size_t>(count), {}};
  const int error = ::WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return {SocketStatus::WouldBlock, 0, {}};
  return ConnectionFailed(error);
}

SOCKET AsSocket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

TcpLookup LookUpTcp(const std::string& host, const std::string& port, TcpFamily family) {
  // Winsock stays started while a lookup that its caller left behind still runs.
  const SocketSystem sockets;
  addrinfo hints{};
  hints.ai_family = family == TcpFamily::IPv4   ? AF_INET
                    : family == TcpFamily::IPv6 ? AF_INET6
                                                : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // The error is this thread's own.
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
    return {{}, {ErrorCode::Network, SocketErrorText()}};
  }
  const CHandle<addrinfo, ::freeaddrinfo> owner(found);
  return {TcpAddresses(found), {}};
}

bool IsLoopback(const TcpAddress& address) {
  return IsLoopbackAddress<sockaddr_in, sockaddr_in6>(address, AF_INET, AF_INET6);
}

std::string NumericAddress(const TcpAddress& address) {
  const SocketSystem sockets;
  char text[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes.data()),
                    static_cast<socklen_t>(address.bytes.size()), text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
    return {};
  }
  return text;
}

SocketSystem::SocketSystem() {
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    failure_ = {ErrorCode::System, "cannot start Windows Sockets"};
  }
}

SocketSystem::~SocketSystem() {
  if (!failure_) ::WSACleanup();
}

void TcpSocket::Close() noexcept {
  if (handle_ != kNone) ::closesocket(AsSocket(handle_));
  handle_ = kNone;
}

SocketResult TcpSocket::Connect(const TcpAddress& address) {
  Close();
  const SOCKET socket = ::socket(address.family, SOCK_STREAM, address.protocol);
  if (socket == INVALID_SOCKET) return SystemFailed();
  handle_ = static_cast<std::intptr_t>(socket);
  u_long nonblocking = 1;
  if (::ioctlsocket(socket, FIONBIO, &nonblocking) != 0) return SystemFailed();
  sockaddr_storage storage{};
  const int length = static_cast<int>(std::min(address.bytes.size(), sizeof storage));
  std::memcpy(&storage, address.bytes.data(), static_cast<std::size_t>(length));
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&storage), length) == 0) return {};
  const int error = ::WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return {SocketStatus::WouldBlock, 0, {}};
  return ConnectionFailed(error);
}

SocketResult TcpSocket::FinishConnect() const {
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(AsSocket(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &length) != 0) {
    return SystemFailed();
  }
  if (error != 0) return ConnectionFailed(error);
  return {};
}

// select rather than WSAPoll: before Windows 10 2004, WSAPoll never reports a refused
// non-blocking connect, which select shows in the exception set.
SocketResult TcpSocket::WaitReady(SocketWait what, std::chrono::milliseconds wait) const {
  const SOCKET socket = AsSocket(handle_);
  fd_set wanted;
  fd_set failed;
  FD_ZERO(&wanted);
  FD_ZERO(&failed);
  FD_SET(socket, &wanted);
  FD_SET(socket, &failed);
  const long long count = std::clamp<long long>(wait.count(), 0, INT_MAX / 1000);
  timeval timeout{static_cast<long>(count / 1000), static_cast<long>(count % 1000 * 1000)};
  const int ready = what == SocketWait::Readable ? ::select(0, &wanted, nullptr, &failed, &timeout)
                                                 : ::select(0, nullptr, &wanted, &failed, &timeout);
  if (ready > 0) return {};
  if (ready == 0) return {SocketStatus::WouldBlock, 0, {}};
  return SystemFailed();
}

SocketResult TcpSocket::Send(std::string_view data) const {
  const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
  return Moved(::send(AsSocket(handle_), data.data(), chunk, 0));
}

SocketResult TcpSocket::Receive(std::span<char> buffer) const {
  const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
  return Moved(::recv(AsSocket(handle_), buffer.data(), size, 0));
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
