#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/linux/unique_fd.h"

namespace vantrel::test {

// How the server answers a request for one path.
struct HttpReply {
  enum class Kind {
    kAnswer,       // status line, headers, body (and filler), then the connection is closed
    kSilent,       // reads the request, then says nothing until the client leaves or Stop()
    kStallInBody,  // announces one byte more than `body`, sends `body`, then says nothing
    kEndless,      // headers without a length, then filler bytes until the client leaves
  };
  Kind kind = Kind::kAnswer;
  int status = 200;
  std::string reason{};  // empty: the usual phrase for `status`
  std::vector<std::pair<std::string, std::string>> headers{};  // extra header fields
  std::string body{};
  std::uint64_t filler_bytes = 0;           // kAnswer: that many 'x' after `body`, in the length
  std::chrono::milliseconds delay{0};       // before anything is sent
  std::chrono::milliseconds byte_pause{0};  // kAnswer: before each byte of `body`
  bool trickle_head = false;                // kAnswer: the pause also before each head byte
};

// One request as the server read it.
struct RecordedRequest {
  std::string method;
  std::string target;                                        // path and query, as sent
  std::string version;                                       // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string tls_version;                                   // "TLSv1.2"; empty without TLS
  // The value of the first field called `name` (any letter case); none when absent.
  std::optional<std::string> Header(std::string_view name) const;
};

// Certificates an https server can present. All but kUntrusted chain to the test root that
// TestCaFile() holds.
enum class ServerCertificate {
  kLocalhost,           // "localhost", 127.0.0.1 and ::1, issued by the root
  kWrongName,           // "wrong.example" only
  kUntrusted,           // "localhost" etc., issued by a root nobody trusts
  kTwoIntermediates,    // "localhost" etc., root -> CA 1 -> CA 2 -> server
  kThreeIntermediates,  // "localhost" etc., root -> CA 1 -> CA 2 -> CA 3 -> server
};

struct HttpServerOptions {
  bool ipv6 = false;                       // listen on ::1 instead of 127.0.0.1
  std::optional<ServerCertificate> tls{};  // https with this certificate; plain http when none
  std::chrono::seconds lifetime{120};      // the server stops by itself after this
};

// A scripted HTTP(S) server on loopback, on a port of its own (bound to port 0), serving each
// connection on a thread of its own. Paths without a script answer 404. Every request is
// recorded. Stop() (or the destructor) ends every connection at once and joins every thread.
// An https server also sets SSL_CERT_FILE to the test root (TrustTestCa).
//
//   HttpServer server;                                  // http://127.0.0.1:PORT
//   server.Script("/ip", {.body = "192.0.2.7"});
//   HttpServer silent({.ipv6 = true, .tls = ServerCertificate::kLocalhost});
//   silent.Script("/", {.kind = HttpReply::Kind::kSilent});
//   ... requests to server.Url("/ip") and "https://[localhost]:" + port ...
//   server.Requests()[0].Header("User-Agent");
class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // How requests for `path` (the target up to "?") are answered from now on.
  void Script(const std::string& path, HttpReply reply);

  std::uint16_t Port() const;
  // "http://127.0.0.1:PORT" + path, "https://..." with TLS, "[::1]" for IPv6.
  std::string Url(std::string_view path = "/") const;

  std::vector<RecordedRequest> Requests() const;
  // True once `count` requests have been read, false when `timeout` passed first.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Bytes of answers written so far (headers included).
  std::uint64_t BytesSent() const;

  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The PEM file of the test root certificate, made once per process (with every server
// certificate) and removed when the process ends.
const std::filesystem::path& TestCaFile();
// Points OpenSSL's SSL_CERT_FILE at TestCaFile() for this process.
void TrustTestCa();

// A loopback port on which nothing listens: connections are refused.
std::uint16_t RefusingPort(bool ipv6 = false);

// A loopback listener whose queue is full and which never accepts: a new connection is never
// made, as with a host that does not answer.
class UnacceptingListener {
 public:
  explicit UnacceptingListener(bool ipv6 = false);
  UnacceptingListener(const UnacceptingListener&) = delete;
  UnacceptingListener& operator=(const UnacceptingListener&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  std::vector<platform::UniqueFd> sockets_;
  std::uint16_t port_ = 0;
};

}  // namespace vantrel::test
