#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.h"
#include "platform/service/stop_request.h"

namespace vantrel::platform {

// The outcome of one GET.
struct HttpResponse {
  int status = 0;    // the answer's status code, 0 when no answer came
  std::string body;  // the body of a 2xx answer (also of the non-200 ones)
  // None for a 2xx answer read whole. Else the answer's status line, or what went wrong:
  // Protocol for a status other than 2xx, a body or header line beyond its limit, or an
  // answer that is no HTTP; Timeout when a time-out passed; Stopped when the stop request
  // abandoned it; Tls when the handshake or the server's certificate failed; Network when
  // the name had no address or the connection was refused or broke; InvalidInput for a URL
  // that cannot be used; System when the request could not be set up.
  Error error;

  // A 2xx answer, read whole; its body is in `body`.
  bool success() const { return !error; }
};

// The service's HTTP client: one GET at a time, HTTP/1.1, no proxy (not even one named in the
// environment), no redirects, 2xx is success. A URL whose host part holds "[" and a later "]"
// is reached over IPv6 only: a name between the brackets is resolved to IPv6 addresses and
// sent in the Host header without them, an IPv6 literal keeps them. Any other URL is reached
// over IPv4 only. https peers are verified (chain to a trusted root, host name, depth 2)
// against the system's store and the file named by SSL_CERT_FILE (Windows: VANTREL_CA_FILE),
// offering TLS 1.0 to 1.2.
//
// Nothing is set up before the first request, and nothing of a request (connection, TLS
// state, buffers) outlives it: Get closes its connection before it returns.
class HttpClient {
 public:
  // Answers are a few hundred bytes; a longer body fails the request instead of growing
  // memory.
  static constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 20;

  HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Back to the client's defaults: Accept and User-Agent headers, no Connection header, no
  // authentication, no user name or password left from an earlier request. The time-outs
  // are kept.
  void ResetRequest();
  void SetConnectionHeader(std::string_view value);
  // The time the TCP connection may take to be made (name resolution not included).
  void SetConnectTimeout(std::chrono::milliseconds timeout);
  // The time each wait for data from the server may take, TLS handshake included.
  void SetReadTimeout(std::chrono::milliseconds timeout);
  // The time the whole request may take, from connecting to the last byte of the answer, so
  // that a peer trickling its answer cannot hold the caller for longer. Kept by ResetRequest.
  void SetTotalTimeout(std::chrono::milliseconds timeout);
  // A request in progress, or one about to start, is abandoned once `stop` is requested.
  // Null: nothing is watched.
  void WatchStop(const StopRequest* stop) { stop_ = stop; }
  // Sends basic credentials with the first request instead of waiting for a challenge.
  void SetBasicAuthentication(std::string_view username, std::string_view password);

  [[nodiscard]] HttpResponse Get(std::string_view url);

 private:
  std::string connection_;
  std::chrono::milliseconds connect_timeout_{1000};
  std::chrono::milliseconds read_timeout_{10000};
  std::chrono::milliseconds total_timeout_{30000};
  const StopRequest* stop_ = nullptr;
  bool basic_authentication_ = false;
  std::string username_;
  std::string password_;
};

}  // namespace vantrel::platform
