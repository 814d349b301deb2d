#include "platform/http_connection.h"

// winsock2.h must come before windows.h (through win32_text.h).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/win32_text.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vantrel::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string PeerText(const curl_sockaddr& address) {
  char text[INET6_ADDRSTRLEN] = {};
  std::uint16_t port = 0;
  if (address.family == AF_INET6) {
    sockaddr_in6 peer{};
    std::memcpy(&peer, &address.addr, std::min<std::size_t>(address.addrlen, sizeof peer));
    ::inet_ntop(AF_INET6, &peer.sin6_addr, text, sizeof text);
    port = ntohs(peer.sin6_port);
  } else {
    sockaddr_in peer{};
    std::memcpy(&peer, &address.addr, std::min<std::size_t>(address.addrlen, sizeof peer));
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    port = ntohs(peer.sin_port);
  }
  return std::string(text) + " port " + std::to_string(port);
}

class UniqueSocket {
 public:
  explicit UniqueSocket(SOCKET socket) : socket_(socket) {}
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;
  ~UniqueSocket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  SOCKET Get() const { return socket_; }
  SOCKET Release() { return std::exchange(socket_, INVALID_SOCKET); }

 private:
  SOCKET socket_;
};

std::string SocketErrorText(int error) { return Win32ErrorText(static_cast<unsigned long>(error)); }

}  // namespace

curl_socket_t ConnectSocket(const curl_sockaddr& address, milliseconds timeout,
                            const StopRequest* stop, bool& stopped, std::string& error) noexcept {
  // Not inherited by programs the service may start.
  UniqueSocket socket(::WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (socket.Get() == INVALID_SOCKET) {
    error = "Cannot open a socket: " + SocketErrorText(::WSAGetLastError());
    return CURL_SOCKET_BAD;
  }
  u_long non_blocking = 1;
  if (::ioctlsocket(socket.Get(), FIONBIO, &non_blocking) != 0) {
    error = "Cannot open a socket: " + SocketErrorText(::WSAGetLastError());
    return CURL_SOCKET_BAD;
  }
  if (::connect(socket.Get(), &address.addr, static_cast<int>(address.addrlen)) != 0) {
    if (::WSAGetLastError() != WSAEWOULDBLOCK) {
      error =
          "Failed to connect to " + PeerText(address) + ": " + SocketErrorText(::WSAGetLastError());
      return CURL_SOCKET_BAD;
    }
    // A refused connection shows in the exception set, a made one in the write set. In
    // slices while a stop is watched, so that one is seen within kStopPollInterval.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const milliseconds slice = stop != nullptr ? kStopPollInterval : timeout;
    int ready = 0;
    do {
      if (stop != nullptr && stop->Requested()) {
        stopped = true;
        return CURL_SOCKET_BAD;
      }
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(socket.Get(), &writable);
      FD_SET(socket.Get(), &failed);
      const auto left =
          std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
      const auto part = std::clamp<milliseconds::rep>(left.count(), 0, slice.count());
      timeval wait{static_cast<long>(part / 1000), static_cast<long>(part % 1000 * 1000)};
      ready = ::select(0, nullptr, &writable, &failed, &wait);
    } while (ready == 0 && std::chrono::steady_clock::now() < deadline);
    if (ready == 0) {
      error = "Connection to " + PeerText(address) + " timed out after " +
              std::to_string(timeout.count()) + " ms";
      return CURL_SOCKET_BAD;
    }
    int failure = ready < 0 ? ::WSAGetLastError() : 0;
    int length = sizeof failure;
    if (ready > 0 && ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR,
                                  reinterpret_cast<char*>(&failure), &length) != 0) {
      failure = ::WSAGetLastError();
    }
    if (failure != 0) {
      error = "Failed to connect to " + PeerText(address) + ": " + SocketErrorText(failure);
      return CURL_SOCKET_BAD;
    }
  }
  return socket.Release();
}

// Windows keeps no time of the last arrival for a program to ask; the read time-out then
// counts from the last bytes libcurl handed over.
std::optional<milliseconds> SinceLastArrival(curl_socket_t) noexcept { return std::nullopt; }

CURLcode UseTrustedRoots(CURL* easy, std::string*) {
  // Schannel checks against the system's store; SSL_CERT_FILE, when set, replaces it with the
  // roots in that file. A revocation list that cannot be fetched does not fail the request
  // (the Linux client checks none), a certificate known to be revoked does.
  if (CURLcode result = curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS,
                                         static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
      result != CURLE_OK) {
    return result;
  }
  const char* file = std::getenv("SSL_CERT_FILE");
  return curl_easy_setopt(
      easy, CURLOPT_CAINFO,
      file != nullptr && *file != '\0' ? file : static_cast<const char*>(nullptr));
}

}  // namespace vantrel::platform
