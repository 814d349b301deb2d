#include "platform/http/http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/system/error_text.h"
#include "platform/system/linux/unique_fd.h"

namespace vantrel::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The server certificate, at most two intermediates, then the trusted root.
constexpr int kVerifyDepth = 2;

}  // namespace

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

namespace {

// Trusted roots: the file named by SSL_CERT_FILE, when set, and the system's hashed folder
// (SSL_CERT_DIR or OpenSSL's default), from which only the certificates a chain needs are
// read. The system's bundle file holds the same roots but would be parsed whole for every
// handshake.
CURLcode OnSslContext(CURL*, void* context, void* user) noexcept {
  auto& error = *static_cast<Error*>(user);
  auto* ssl_context = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_verify_depth(ssl_context, kVerifyDepth);
  X509_STORE* store = SSL_CTX_get_cert_store(ssl_context);
  if (store == nullptr) {
    error = {ErrorCode::Tls, "TLS: no certificate store"};
    return CURLE_SSL_CACERT_BADFILE;
  }
  if (const char* file = std::getenv(X509_get_default_cert_file_env()); file != nullptr) {
    if (X509_STORE_load_file(store, file) != 1) {
      error = {ErrorCode::Tls, std::string("TLS: cannot read the trusted certificates in ") + file};
      return CURLE_SSL_CACERT_BADFILE;
    }
  }
  const char* folder = std::getenv(X509_get_default_cert_dir_env());
  if (folder == nullptr) folder = X509_get_default_cert_dir();
  if (X509_STORE_load_path(store, folder) != 1) {
    error = {ErrorCode::Tls, std::string("TLS: cannot use the trusted certificates in ") + folder};
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

}  // namespace

const bool kSocketArrivesConnected = true;

curl_socket_t OpenTcpSocket(const curl_sockaddr& address, milliseconds timeout,
                            const StopRequest* stop, Error& error) noexcept {
  UniqueFd socket(
      ::socket(address.family, address.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol));
  if (!socket.Valid()) {
    error = {ErrorCode::System, "Cannot open a socket: " + ErrnoText(errno)};
    return CURL_SOCKET_BAD;
  }
  // Refused, unreachable, or broken off by the peer or the network between.
  const auto not_connected = [&](int failure) {
    error = {ErrorCode::Network,
             "Failed to connect to " + PeerText(address) + ": " + ErrnoText(failure)};
    return CURL_SOCKET_BAD;
  };
  if (::connect(socket.Get(), &address.addr, address.addrlen) != 0) {
    if (errno != EINPROGRESS) return not_connected(errno);
    const Clock::time_point deadline = Clock::now() + timeout;
    pollfd wait{socket.Get(), POLLOUT, 0};
    int ready = 0;
    // In slices while a stop is watched, so that one is seen within kStopPollInterval.
    const milliseconds slice = stop != nullptr ? kStopPollInterval : timeout;
    do {
      if (stop != nullptr && stop->Requested()) {
        error = {ErrorCode::Stopped, kAbandonedText};
        return CURL_SOCKET_BAD;
      }
      const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
      ready =
          ::poll(&wait, 1,
                 static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, slice.count())));
    } while ((ready < 0 && errno == EINTR) || (ready == 0 && Clock::now() < deadline));
    if (ready == 0) {
      error = {ErrorCode::Timeout, "Connection to " + PeerText(address) + " timed out after " +
                                       std::to_string(timeout.count()) + " ms"};
      return CURL_SOCKET_BAD;
    }
    int failure = ready < 0 ? errno : 0;
    socklen_t length = sizeof failure;
    if (ready > 0 && ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
      failure = errno;
    if (failure != 0) return not_connected(failure);
  }
  return socket.Release();
}

bool TcpConnected(curl_socket_t socket) noexcept {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

std::optional<milliseconds> SinceLastArrival(curl_socket_t socket) noexcept {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  return milliseconds(info.tcpi_last_data_recv);
}

CURLcode UseTrustedRoots(TrustCheck& check) {
  CURL* const easy = check.easy;
  // libcurl's built-in bundle would ignore SSL_CERT_FILE; the roots come from OnSslContext.
  for (CURLoption option : {CURLOPT_CAINFO, CURLOPT_CAPATH}) {
    if (CURLcode result = curl_easy_setopt(easy, option, static_cast<const char*>(nullptr));
        result != CURLE_OK) {
      return result;
    }
  }
  if (CURLcode result = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
      result != CURLE_OK) {
    return result;
  }
  return curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &check.error);
}

}  // namespace vantrel::platform
