#pragma once

// The system-specific parts of the HTTP client; only http_client.cpp uses them.
#include <curl/curl.h>

#include <chrono>
#include <string>

namespace vantrel::platform {

// Whether OpenTcpSocket hands libcurl a connected socket. Where it does (Linux), the connect
// time-out bounds the TCP connection alone. Where it does not (Windows: libcurl 7.88 calls
// connect again on a socket said to be connected, which Winsock refuses), libcurl connects
// the socket, and its connect time-out also covers the TLS handshake.
extern const bool kSocketArrivesConnected;

// A non-blocking TCP socket for `address`, connected within `timeout` where
// kSocketArrivesConnected. CURL_SOCKET_BAD when that fails, with the reason in `error`.
curl_socket_t OpenTcpSocket(const curl_sockaddr& address, std::chrono::milliseconds timeout,
                            std::string& error) noexcept;

// Points the request at the trusted roots: the system's, or the file named by SSL_CERT_FILE.
// Roots that cannot be read fail the handshake, with the reason in `*error`. Returns
// libcurl's result of setting this up.
CURLcode UseTrustedRoots(CURL* easy, std::string* error);

}  // namespace vantrel::platform
