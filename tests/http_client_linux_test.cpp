// The cases whose peers only the Linux build can make: https servers (OpenSSL), a listen
// queue that never accepts, proxy variables set with setenv, the peak memory of getrusage, and
// a name server that never answers (a mount namespace with its own resolv.conf), OpenSSL's
// error texts. Also the bound on trickled heads: it rests on the kernel's time of the last
// arrival, which Windows does not give (a trickled head ends at the read time-out there).
#include "platform/http/http_client.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/system/error_text.h"
#include "platform/system/linux/unique_fd.h"
#include "tests/http_client_setup.h"
#include "tests/support/http_server.h"
#include "tests/support/private_files.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpServer;
using test::HttpServerOptions;
using test::ServerCertificate;
using Clock = std::chrono::steady_clock;
using ::testing::EndsWith;

TEST(HttpClientTest, IgnoresProxiesNamedInTheEnvironment) {
  HttpServer server;
  server.Script("/", {.body = "direct"});
  const std::string proxy = "http://127.0.0.1:" + std::to_string(test::RefusingPort());
  const char* const variables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                   "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
  for (const char* variable : variables) ::setenv(variable, proxy.c_str(), 1);
  HttpClient client;
  PrepareServiceRequest(client);
  const HttpResponse response = client.Get(server.Url("/"));
  for (const char* variable : variables) ::unsetenv(variable);

  EXPECT_TRUE(response.success()) << response.error.message;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/") << "a proxy would get the absolute URL";
}

TEST(HttpClientTest, VerifiesTheServerCertificate) {
  struct Case {
    const char* name;
    ServerCertificate certificate;
    bool server_ipv6;
    std::string host;
    bool accepted;
    std::string error_part;  // what the refusal names
  };
  const Case cases[] = {
      {"name", ServerCertificate::kLocalhost, false, "localhost", true, ""},
      {"IPv4 address", ServerCertificate::kLocalhost, false, "127.0.0.1", true, ""},
      {"bracketed name", ServerCertificate::kLocalhost, true, "[localhost]", true, ""},
      {"wrong name", ServerCertificate::kWrongName, false, "localhost", false, "'localhost'"},
      {"unknown root", ServerCertificate::kUntrusted, false, "localhost", false,
       "unable to get local issuer certificate"},
      {"two intermediates", ServerCertificate::kTwoIntermediates, false, "localhost", true, ""},
      {"three intermediates", ServerCertificate::kThreeIntermediates, false, "localhost", false,
       "certificate chain too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server(HttpServerOptions{.ipv6 = c.server_ipv6, .tls = c.certificate});
    server.Script("/checkip", {.body = "secure"});
    HttpClient client;
    PrepareServiceRequest(client);
    const HttpResponse response = client.Get("https://" + c.host + ":" + Port(server) + "/checkip");
    EXPECT_EQ(response.success(), c.accepted) << response.error.message;
    const auto requests = server.Requests();
    if (c.accepted) {
      EXPECT_EQ(response.body, "secure");
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].tls_version, "TLSv1.2") << "TLS 1.3 is not offered";
    } else {
      EXPECT_EQ(response.error.code, ErrorCode::Tls);
      EXPECT_NE(response.error.message.find(c.error_part), std::string::npos)
          << response.error.message;
      EXPECT_TRUE(requests.empty()) << "nothing is sent to a refused peer";
    }
  }
}

TEST(HttpClientTest, ConnectTimeOutCoversTheTcpConnectionOnly) {
  const test::UnacceptingListener listener;
  HttpClient client;
  PrepareServiceRequest(client);
  client.SetConnectTimeout(200ms);
  const Clock::time_point start = Clock::now();
  const HttpResponse response =
      client.Get("http://127.0.0.1:" + std::to_string(listener.Port()) + "/");
  EXPECT_LT(Clock::now() - start, kWellWithinReadTimeout);
  EXPECT_FALSE(response.success());
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.error.code, ErrorCode::Timeout);
  EXPECT_NE(response.error.message.find("timed out after 200 ms"), std::string::npos)
      << response.error.message;
}

// The program's OpenSSL texts may be loaded late; the first error turned into text has them.
TEST(OpenSslErrorText, NamesTheLibraryAndTheReasonInWords) {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr);  // as a TLS context sets it up
  ERR_raise(ERR_LIB_SSL, SSL_R_WRONG_VERSION_NUMBER);
  EXPECT_THAT(OpenSslErrorText(), EndsWith(":SSL routines::wrong version number"));
  EXPECT_EQ(OpenSslErrorText(), "no further detail");
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(HttpClientTest, BodyLimitStopsLongAndEndlessBodies) {
  HttpServer server;
  const std::string at_limit(HttpClient::kMaxBodyBytes, 'a');
  server.Script("/at-limit", {.body = at_limit});
  server.Script("/over-limit", {.body = at_limit + "b"});
  server.Script("/hundred-megabytes", {.filler_bytes = 100u << 20});
  server.Script("/endless", {.kind = HttpReply::Kind::kEndless});
  HttpClient client;
  PrepareServiceRequest(client);

  const HttpResponse fits = client.Get(server.Url("/at-limit"));
  EXPECT_TRUE(fits.success()) << fits.error.message;
  EXPECT_EQ(fits.body.size(), HttpClient::kMaxBodyBytes);

  const long peak_before = PeakResidentKiB();
  for (const char* path : {"/over-limit", "/hundred-megabytes", "/endless"}) {
    SCOPED_TRACE(path);
    const HttpResponse response = client.Get(server.Url(path));
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.error.code, ErrorCode::Protocol);
    EXPECT_EQ(response.error.message, "Response body larger than 1048576 bytes");
  }
  server.Stop();
  EXPECT_LT(server.BytesSent(), std::uint64_t{48} << 20) << "the client stopped reading early";
  EXPECT_LT(PeakResidentKiB() - peak_before, 32 * 1024) << "memory stayed bounded";
}

TEST(HttpClientTest, TotalTimeOutEndsAnswersThatTrickle) {
  // One byte every 200 ms never trips the read time-out, also while no line is complete;
  // only the bound on the whole request ends these.
  const struct {
    const char* name;
    HttpReply reply;
  } cases[] = {
      {"body", {.body = std::string(100, '7'), .byte_pause = 200ms}},
      {"one long status line",
       {.reason = std::string(100, 'K'), .byte_pause = 200ms, .trickle_head = true}},
      {"status line and headers", {.body = "192.0.2.7", .byte_pause = 200ms, .trickle_head = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server;
    server.Script("/", c.reply);
    HttpClient client;
    PrepareServiceRequest(client);
    client.SetReadTimeout(1000ms);
    client.SetTotalTimeout(1500ms);
    const Clock::time_point start = Clock::now();
    const HttpResponse response = client.Get(server.Url("/"));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::cout << "trickling " << c.name << " ended after " << took.count() << " ms\n";
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.error.code, ErrorCode::Timeout);
    EXPECT_EQ(response.error.message, "Request timed out: no complete answer within 1500 ms");
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, kWellWithinReadTimeout);
  }
}

// Runs `work` on a thread in a mount namespace of its own, where /etc/hosts holds
// "named.test" (127.0.0.1) and "named6.test" (::1) and /etc/resolv.conf names one server, on
// a loopback address, that takes every query and never answers. Returns what `work` gave, or
// why the namespace could not be made (starting with "skip: ").
std::string WithPrivateNames(const std::function<std::string()>& work) {
  return test::WithPrivateFiles(
      {{"/etc/resolv.conf", "nameserver 127.0.0.77\noptions timeout:60 attempts:1\n"},
       {"/etc/hosts", "127.0.0.1 localhost named.test\n::1 named6.test\n"}},
      [&work]() -> std::string {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(53);
        ::inet_pton(AF_INET, "127.0.0.77", &server.sin_addr);
        const platform::UniqueFd silent(::socket(AF_INET, SOCK_DGRAM, 0));
        // Every case that runs at the same time takes the port beside the others: each is
        // as silent as the rest.
        const int reuse = 1;
        if (!silent.Valid() ||
            ::setsockopt(silent.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
            ::bind(silent.Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
          return "skip: cannot take port 53 on 127.0.0.77";
        }
        return work();
      });
}

// The client looks names up itself, for the family the URL asks for, and libcurl connects to
// what it found while the Host header keeps the name.
TEST(HttpClientTest, NamesAreLookedUpForTheUrlsFamily) {
  HttpServer server;
  HttpServer server6(HttpServerOptions{.ipv6 = true});
  server.Script("/ip", {.body = "four"});
  server6.Script("/ip", {.body = "six"});
  const std::string outcomes = WithPrivateNames([&] {
    std::ostringstream out;
    for (const std::string& url : {"http://named.test:" + Port(server) + "/ip",
                                   "http://[named6.test]:" + Port(server6) + "/ip"}) {
      HttpClient client;
      PrepareServiceRequest(client);
      const HttpResponse response = client.Get(url);
      out << (response.success() ? response.body : response.error.message) << "\n";
    }
    return out.str();
  });
  if (outcomes.starts_with("skip: ")) GTEST_SKIP() << outcomes.substr(6);
  std::istringstream lines(outcomes);
  std::string four, six;
  std::getline(lines, four);
  std::getline(lines, six);
  EXPECT_EQ(four, "four");
  EXPECT_EQ(six, "six");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Host"), "named.test:" + Port(server));
  ASSERT_EQ(server6.Requests().size(), 1u);
  EXPECT_EQ(server6.Requests()[0].Header("Host"), "named6.test:" + Port(server6));
}

// A name lookup takes no time-out of its own; a stop and the request's bound still end the
// request while the name server keeps silent.
TEST(HttpClientTest, StalledNameLookupEndsAtAStopOrTheRequestsBound) {
  const struct {
    const char* name;
    std::string url;
    bool stop;
    std::string error;
  } cases[] = {
      {"stop", "http://stalled.test:8080/ip", true, "Abandoned: the service is stopping"},
      {"stop, IPv6 by brackets", "https://[stalled.test]/ip", true,
       "Abandoned: the service is stopping"},
      {"bound", "http://stalled.test/ip", false,
       "Request timed out: no complete answer within 1500 ms"},
  };
  const std::string outcomes = WithPrivateNames([&cases] {
    std::ostringstream out;
    for (const auto& c : cases) {
      TestStop stop;
      HttpClient client;
      PrepareServiceRequest(client);
      client.WatchStop(&stop);
      client.SetTotalTimeout(1500ms);
      std::thread stopper([&stop, &c] {
        if (!c.stop) return;
        std::this_thread::sleep_for(300ms);
        stop.requested_ = true;
      });
      const Clock::time_point start = Clock::now();
      const HttpResponse response = client.Get(c.url);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      stopper.join();
      out << c.name << ": " << response.error.message << " after " << took.count() << " ms\n";
    }
    return out.str();
  });
  if (outcomes.starts_with("skip: ")) GTEST_SKIP() << outcomes.substr(6);
  std::cout << outcomes;
  std::istringstream lines(outcomes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << outcomes;
    const std::size_t after = line.rfind(" after ");
    ASSERT_NE(after, std::string::npos) << line;
    EXPECT_EQ(line.substr(0, after), std::string(c.name) + ": " + c.error);
    // The name server would hold the lookup for 60 s.
    EXPECT_LT(std::stoi(line.substr(after + 7)), 5000) << line;
  }
}

}  // namespace
}  // namespace vantrel::platform
