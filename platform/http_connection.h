#pragma once

// The system-specific parts of the HTTP client; only http_client.cpp uses them.
#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/stop_request.h"

namespace vantrel::platform {

// A TCP socket to `address`, connected within `timeout` and left non-blocking, for libcurl
// to use as it is. CURL_SOCKET_BAD when that fails, with the reason in `error`, or when
// `stop` (if not null) is requested meanwhile, with `stopped` set.
curl_socket_t ConnectSocket(const curl_sockaddr& address, std::chrono::milliseconds timeout,
                            const StopRequest* stop, bool& stopped, std::string& error) noexcept;

// How long ago data last arrived on `socket`, as the system knows it, also bytes libcurl has
// not handed over yet; empty when the system does not say.
std::optional<std::chrono::milliseconds> SinceLastArrival(curl_socket_t socket) noexcept;

// Points the request at the trusted roots: the system's, or the file named by SSL_CERT_FILE.
// Roots that cannot be read fail the handshake, with the reason in `*error`. Returns
// libcurl's result of setting this up.
CURLcode UseTrustedRoots(CURL* easy, std::string* error);

}  // namespace vantrel::platform
