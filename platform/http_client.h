#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::platform {

// The outcome of one GET.
struct HttpResponse {
  bool success = false;  // a 2xx answer; its body is in `body`
  int status = 0;        // the answer's status code, 0 when no answer came
  std::string body;      // the body of a 2xx answer (also of the non-200 ones)
  std::string error;     // on failure: the answer's status line, or what went wrong
};

// The service's HTTP client. HTTP/1.1, no proxy, no redirects, 2xx is success. A URL whose
// host is in square brackets is reached over IPv6 only, any other over IPv4 only. https peers
// are verified against the system's trusted roots (chain and host name).
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Back to the client's defaults: Accept and User-Agent headers, no authentication, no
  // user name or password left from an earlier request.
  void ResetRequest();
  void SetConnectionHeader(std::string_view value);
  void SetConnectTimeout(std::chrono::milliseconds timeout);
  void SetReadTimeout(std::chrono::milliseconds timeout);
  // Sends basic credentials with the first request instead of waiting for a challenge.
  void SetBasicAuthentication(std::string_view username, std::string_view password);

  [[nodiscard]] HttpResponse Get(std::string_view url);
  // The status code of the last answer, 0 when none came.
  int ResponseCode() const;
  void Disconnect();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::platform
