#pragma once

// The system-specific parts of the HTTP client; only http_client.cpp uses them.
#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

#include "common/error.h"
#include "platform/service/stop_request.h"

namespace vantrel::platform {

// Whether OpenTcpSocket hands libcurl a connected socket. Where it does (Linux), the connect
// time-out bounds the TCP connection alone. Where it does not (Windows: libcurl 7.88 calls
// connect again on a socket said to be connected, which Winsock refuses), libcurl connects
// the socket, and the client bounds the TCP connection alone itself (TcpConnected).
extern const bool kSocketArrivesConnected;

// True once the TCP connection of `socket` stands; asks without disturbing libcurl's own
// wait for it.
bool TcpConnected(curl_socket_t socket) noexcept;

// "192.0.2.1 port 443", as the connect errors name the server.
std::string PeerText(const curl_sockaddr& address);

// What a request abandoned by a stop request says.
inline constexpr const char* kAbandonedText = "Abandoned: the service is stopping";

// A non-blocking TCP socket for `address`, connected within `timeout` where
// kSocketArrivesConnected. CURL_SOCKET_BAD when that fails, with the reason in `error`:
// Network when the connection was refused or could not be made, Timeout when it did not stand
// within `timeout`, Stopped when `stop` (if not null) was requested meanwhile, System when no
// socket could be had.
curl_socket_t OpenTcpSocket(const curl_sockaddr& address, std::chrono::milliseconds timeout,
                            const StopRequest* stop, Error& error) noexcept;

// How long ago data last arrived on `socket`, as the system knows it, also bytes libcurl has
// not handed over yet; empty when the system does not say.
std::optional<std::chrono::milliseconds> SinceLastArrival(curl_socket_t socket) noexcept;

// What the certificate checks need while a request runs; outlives the request.
struct TrustCheck {
  CURL* easy = nullptr;
  // Why the server was refused (Tls), where libcurl would not say it in these words.
  Error error;
};

// Points the request `check.easy` at the trusted roots (the system's, or the file named by
// SSL_CERT_FILE on Linux, by VANTREL_CA_FILE on Windows) and refuses, before anything is sent, a
// server whose chain holds more than two intermediate certificates. Roots that cannot be read fail
// the handshake. Returns libcurl's result of setting this up.
CURLcode UseTrustedRoots(TrustCheck& check);

}  // namespace vantrel::platform
