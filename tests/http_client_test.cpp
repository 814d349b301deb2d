#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "tests/http_client_setup.h"
#include "tests/support/http_server.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpServer;
using test::HttpServerOptions;
using Clock = std::chrono::steady_clock;

constexpr const char* kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

TEST(HttpClientTest, SendsTheFixedHeadersAndCredentialsOnlyWhenAsked) {
  HttpServer server;
  server.Script("/", {.body = "hello"});
  HttpClient client;

  PrepareServiceRequest(client);
  const HttpResponse plain = client.Get(server.Url("/"));
  client.SetBasicAuthentication("user", "secret");
  const HttpResponse with_credentials = client.Get(server.Url("/"));
  PrepareServiceRequest(client);
  const HttpResponse after_reset = client.Get(server.Url("/"));

  for (const HttpResponse* response : {&plain, &with_credentials, &after_reset}) {
    EXPECT_TRUE(response->success()) << response->error.message;
    EXPECT_EQ(response->body, "hello");
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u) << "basic credentials go with the first request";
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + Port(server));
    EXPECT_EQ(request.Header("Accept"), kAccept);
    EXPECT_EQ(request.Header("User-Agent"), kUserAgent);
    EXPECT_EQ(request.Header("Connection"), "close");
    EXPECT_EQ(request.Header("Accept-Encoding"), std::nullopt);
  }
  EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
  EXPECT_EQ(requests[2].Header("Authorization"), std::nullopt) << "reset removes credentials";
}

TEST(HttpClientTest, TwoHundredsSucceedEveryOtherStatusFailsWithItsStatusLine) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {200, "ok", ""},
      {201, "created", ""},
      {204, "", ""},
      {301, "moved", "HTTP/1.1 301 Moved Permanently"},
      {302, "found", "HTTP/1.1 302 Found"},
      {401, "denied", "HTTP/1.1 401 Unauthorized"},
      {404, "gone", "HTTP/1.1 404 Not Found"},
      {500, "broken", "HTTP/1.1 500 Internal Server Error"},
  };
  HttpServer server;
  server.Script("/elsewhere", {.body = "redirect target"});
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    server.Script(
        "/s",
        {.status = c.status, .headers = {{"Location", server.Url("/elsewhere")}}, .body = c.body});
    PrepareServiceRequest(client);
    const HttpResponse response = client.Get(server.Url("/s"));
    EXPECT_EQ(response.success(), c.error.empty());
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.error.message, c.error);
    EXPECT_EQ(response.error.code, c.error.empty() ? ErrorCode::None : ErrorCode::Protocol);
    EXPECT_EQ(response.body, c.error.empty() ? c.body : "");
  }
  for (const auto& request : server.Requests()) EXPECT_EQ(request.target, "/s") << "no redirect";
}

TEST(HttpClientTest, ErrorTextIsTheStatusLineAsSent) {
  HttpServer server;
  server.Script("/", {.status = 404, .reason = "No Such Thing Here"});
  HttpClient client;
  PrepareServiceRequest(client);
  const HttpResponse response = client.Get(server.Url("/"));
  EXPECT_EQ(response.error.message, "HTTP/1.1 404 No Such Thing Here");
}

TEST(HttpClientTest, BracketsChooseIpv6AndLeaveTheHostHeader) {
  struct Case {
    const char* name;
    bool server_ipv6;
    std::string host;  // as written in the URL
    bool reached;
    std::string host_header;  // expected, without the port
  };
  const Case cases[] = {
      {"bracketed name reaches ::1", true, "[localhost]", true, "localhost"},
      {"IPv6 literal keeps its brackets", true, "[::1]", true, "[::1]"},
      {"plain name never goes over IPv6", true, "localhost", false, ""},
      {"plain name goes over IPv4", false, "localhost", true, "localhost"},
      {"bracketed name never goes over IPv4", false, "[localhost]", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server(HttpServerOptions{.ipv6 = c.server_ipv6});
    server.Script("/ip", {.body = "seen"});
    HttpClient client;
    PrepareServiceRequest(client);
    const HttpResponse response = client.Get("http://" + c.host + ":" + Port(server) + "/ip");
    EXPECT_EQ(response.success(), c.reached) << response.error.message;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), c.reached ? 1u : 0u);
    if (c.reached) {
      EXPECT_EQ(requests[0].Header("Host"), c.host_header + ":" + Port(server));
    }
  }
}

TEST(HttpClientTest, RefusedConnectionFails) {
  HttpClient client;
  PrepareServiceRequest(client);
  const std::uint16_t port = test::RefusingPort();
  const HttpResponse response = client.Get("http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_FALSE(response.success());
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.error.code, ErrorCode::Network);
  EXPECT_TRUE(response.error.message.starts_with("Failed to connect to 127.0.0.1 port " +
                                                 std::to_string(port)))
      << response.error.message;
}

TEST(HttpClientTest, ReadTimeOutBoundsEachWaitForData) {
  struct Case {
    const char* name;
    HttpReply reply;
    bool tls_to_plain_server;
  };
  const Case cases[] = {
      {"no answer", {.kind = HttpReply::Kind::kSilent}, false},
      {"stall in the body", {.kind = HttpReply::Kind::kStallInBody, .body = "12"}, false},
      {"no TLS handshake", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server;
    server.Script("/", c.reply);
    HttpClient client;
    PrepareServiceRequest(client);
    client.SetReadTimeout(300ms);
    std::string url = server.Url("/");
    if (c.tls_to_plain_server) url.replace(0, 4, "https");
    const Clock::time_point start = Clock::now();
    const HttpResponse response = client.Get(url);
    EXPECT_LT(Clock::now() - start, kWellWithinReadTimeout);
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.error.code, ErrorCode::Timeout);
    EXPECT_EQ(response.error.message, "Read timed out: no data for 300 ms");
  }

  HttpServer trickle;
  trickle.Script("/", {.body = "192.0.2.7", .byte_pause = 100ms});
  HttpClient client;
  PrepareServiceRequest(client);
  client.SetReadTimeout(400ms);
  const HttpResponse response = client.Get(trickle.Url("/"));
  EXPECT_TRUE(response.success()) << "each wait is short, the whole is not: "
                                  << response.error.message;
  EXPECT_EQ(response.body, "192.0.2.7");
}

TEST(HttpClientTest, StopAbandonsTheRequestInProgressAndTheNext) {
  HttpServer server;
  server.Script("/", {.kind = HttpReply::Kind::kSilent});
  TestStop stop;
  HttpClient client;
  PrepareServiceRequest(client);
  client.WatchStop(&stop);
  ASSERT_TRUE(client.Get(server.Url("/none")).error.message == "HTTP/1.1 404 Not Found");

  Clock::time_point stopped_at;
  std::thread stopper([&] {
    server.WaitForRequests(2, 5s);
    std::this_thread::sleep_for(500ms);
    stopped_at = Clock::now();
    stop.requested_ = true;
  });
  const HttpResponse stuck = client.Get(server.Url("/"));
  const Clock::time_point returned = Clock::now();
  stopper.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped_at);
  std::cout << "stuck request abandoned " << took.count() << " ms after the stop\n";
  EXPECT_EQ(stuck.error.code, ErrorCode::Stopped);
  EXPECT_EQ(stuck.error.message, "Abandoned: the service is stopping");
  // Far inside the 10 s read timeout, with room for a busy machine under Wine.
  EXPECT_LT(took, 5s);

  const HttpResponse next = client.Get(server.Url("/"));
  EXPECT_EQ(next.error.code, ErrorCode::Stopped);
  EXPECT_EQ(next.error.message, "Abandoned: the service is stopping");
  EXPECT_EQ(server.Requests().size(), 2u) << "no connection after the stop";
}

TEST(HttpClientTest, OversizedHeaderOrStatusLineSaysSo) {
  const std::string huge(10u << 20, 'a');
  HttpServer server;
  server.Script("/header", {.headers = {{"X-Filler", huge}}});
  server.Script("/status", {.reason = huge});
  for (const char* path : {"/header", "/status"}) {
    SCOPED_TRACE(path);
    HttpClient client;
    PrepareServiceRequest(client);
    const HttpResponse response = client.Get(server.Url(path));
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.error.code, ErrorCode::Protocol);
    EXPECT_EQ(response.error.message,
              "Response header too long: a status or header line beyond 100 KB");
  }
}

TEST(HttpClientTest, UnusableUrlsFail) {
  const struct {
    const char* url;
    ErrorCode code;
  } cases[] = {
      {"", ErrorCode::InvalidInput},
      {"ftp://127.0.0.1/", ErrorCode::InvalidInput},
      // libcurl takes "ip" for the host, and that name has no address.
      {"http:///ip", ErrorCode::Network},
      {"http://[localhost/", ErrorCode::InvalidInput},
  };
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    PrepareServiceRequest(client);
    const HttpResponse response = client.Get(c.url);
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.error.code, c.code) << response.error.message;
    EXPECT_NE(response.error.message, "");
  }
}

}  // namespace
}  // namespace vantrel::platform
