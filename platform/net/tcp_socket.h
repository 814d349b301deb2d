#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace vantrel::platform {

// One address a name lookup found, in the system's own form; only the socket code reads it.
struct TcpAddress {
  int family = 0;
  int protocol = 0;
  std::string bytes;  // the system's socket address
};

// A server's addresses in the order the system gives them, or why there are none.
struct TcpLookup {
  std::vector<TcpAddress> addresses;
  Error error;  // Network: the name has no address, or the lookup failed; in the system's words
};

// The addresses of a getaddrinfo answer, in its order, whichever system's addrinfo it is.
template <typename AddressInfo>
std::vector<TcpAddress> TcpAddresses(const AddressInfo* first) {
  std::vector<TcpAddress> addresses;
  for (const AddressInfo* address = first; address != nullptr; address = address->ai_next) {
    addresses.push_back(
        {address->ai_family, address->ai_protocol,
         std::string(reinterpret_cast<const char*>(address->ai_addr), address->ai_addrlen)});
  }
  return addresses;
}

enum class TcpFamily { Any, IPv4, IPv6 };

// Looks `host` up for TCP to `port` (digits), for addresses of `family`. It takes as long as
// the system takes, with no time-out of its own: a caller that must not wait for ever runs it
// on a thread it can leave behind.
TcpLookup LookUpTcp(const std::string& host, const std::string& port,
                    TcpFamily family = TcpFamily::Any);

// The address as numeric text, "192.0.2.7" or "2001:db8::1"; empty when the system cannot
// print it.
std::string NumericAddress(const TcpAddress& address);

// Whether `address` lies on the loopback network (127.0.0.0/8, ::1, or either as an
// IPv4-mapped IPv6 address), so that nothing sent to it leaves this machine.
bool IsLoopback(const TcpAddress& address);

// IsLoopback for a system whose IPv4 and IPv6 socket addresses are In4 and In6, of the
// families `family4` and `family6`.
template <typename In4, typename In6>
bool IsLoopbackAddress(const TcpAddress& address, int family4, int family6) {
  std::array<unsigned char, 16> ip{};
  if (address.family == family4 && address.bytes.size() >= sizeof(In4)) {
    In4 in{};
    std::memcpy(&in, address.bytes.data(), sizeof in);
    std::memcpy(ip.data(), &in.sin_addr, 4);
    return ip[0] == 127;
  }
  if (address.family != family6 || address.bytes.size() < sizeof(In6)) return false;
  In6 in{};
  std::memcpy(&in, address.bytes.data(), sizeof in);
  std::memcpy(ip.data(), &in.sin6_addr, ip.size());
  const auto zero = [](unsigned char byte) { return byte == 0; };
  if (std::all_of(ip.begin(), ip.end() - 1, zero)) return ip[15] == 1;  // ::1
  return std::all_of(ip.begin(), ip.begin() + 10, zero) && ip[10] == 0xff && ip[11] == 0xff &&
         ip[12] == 127;  // ::ffff:127.0.0.0/104
}

// The system's sockets, usable while one of these lives (Windows starts Winsock for it).
class SocketSystem {
 public:
  SocketSystem();
  SocketSystem(const SocketSystem&) = delete;
  SocketSystem& operator=(const SocketSystem&) = delete;
  ~SocketSystem();

  // Why sockets cannot be used (System); none when they can.
  const Error& Failure() const { return failure_; }

 private:
  Error failure_;
};

enum class SocketStatus {
  Done,
  WouldBlock,  // the call has to wait for the socket
  Failed,
};

// How one call on a socket ended.
struct SocketResult {
  SocketStatus status = SocketStatus::Done;
  std::size_t bytes = 0;  // sent or received; none received means the peer closed
  // Failed: why, in the system's words. Network for a refused, unreachable or broken
  // connection, Timeout when the system gave up on the peer, System for the system's own
  // failures (no socket, a wait that failed).
  Error error;
};

enum class SocketWait { Readable, Writable };

// A non-blocking TCP socket, closed once by its owner. A SocketSystem outlives it.
class TcpSocket {
 public:
  TcpSocket() = default;
  TcpSocket(TcpSocket&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  TcpSocket& operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
  }
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket() { Close(); }

  // Opens a socket for `address` and starts to connect it: Done when it is connected at once,
  // WouldBlock while the connection is under way (wait until writable, then FinishConnect).
  SocketResult Connect(const TcpAddress& address);
  // How the connection that was under way ended.
  SocketResult FinishConnect() const;

  // Waits at most `wait` for the socket: Done when it is ready, WouldBlock when not yet. An
  // error or a hang-up counts as ready: the next call on the socket reports it.
  SocketResult WaitReady(SocketWait what, std::chrono::milliseconds wait) const;

  // Sends what the socket takes of `data` now; never raises a signal.
  SocketResult Send(std::string_view data) const;
  // Receives what has arrived, at most `buffer.size()` bytes.
  SocketResult Receive(std::span<char> buffer) const;

 private:
  // No socket: -1 as a descriptor, and INVALID_SOCKET as Winsock's.
  static constexpr std::intptr_t kNone = -1;

  void Close() noexcept;

  std::intptr_t handle_ = kNone;  // the system's socket
};

// This machine's name, as it greets a server.
std::string OwnHostName();

}  // namespace vantrel::platform
