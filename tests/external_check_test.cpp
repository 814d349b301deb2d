#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <memory>

#include "service/vantrel_service.h"
#include "tests/support/child_process.h"
#include "tests/support/http_server.h"
#include "tests/support/service_in_root.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpServer;
using test::HttpServerOptions;
using Lines = std::vector<std::string>;

// A service in a fresh root that logs everything; the default check lists are replaced by
// local URLs in each test.
class ExternalCheckTest : public test::ServiceInFreshRoot {
 protected:
  ExternalCheckTest() : ServiceInFreshRoot(R"({"LogFile": "vantrel.log", "LogLevel": 5})") {}

  void UseDefaultList4(std::vector<std::string> urls) {
    service_->StateOf(AddressFamily::IPv4).CheckFailures.assign(urls.size(), 0);
    service_->StateOf(AddressFamily::IPv4).CheckUrls = std::move(urls);
  }
};

TEST_F(ExternalCheckTest, SuccessfulIpv4CheckWritesFourLines) {
  HttpServer server;
  server.Script("/ip", {.body = "Your address is 192.0.2.7\n"});
  UseDefaultList4({server.Url("/ip")});

  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "192.0.2.7");
  EXPECT_EQ(TakeLog(),
            (Lines{"Checking external IPv4 address", server.Url("/ip"),
                   "  Current IPv4 address detected as 192.0.2.7", "IPv4 address check complete"}));

  service_->Config.LogLevel = 4;
  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "192.0.2.7");
  EXPECT_EQ(TakeLog(),
            (Lines{"Checking external IPv4 address", "  Current IPv4 address detected as 192.0.2.7",
                   "IPv4 address check complete"}))
      << "the URL is a level-5 line";
}

TEST_F(ExternalCheckTest, StatusMatrix) {
  struct Case {
    const char* name;
    HttpReply reply;
    std::string remembered;
    std::string result;
    std::string error;  // the second error line without its indentation; empty: none
    std::int32_t counter_after;
  };
  // A status line the log holds only escaped and cut: one line of at most 200 bytes.
  const std::string forged = "Oops\r[2099-01-01 00:00:00] IPv4 address check complete";
  const std::string forged_logged =
      "HTTP/1.1 500 Oops\\r[2099-01-01 00:00:00] IPv4 address check complete";
  const std::string filler(90'000, 'x');
  // Every case starts with the entry's counter at 1, so that a rise and a fall both show.
  const Case cases[] = {
      {"200", {.body = "ip=192.0.2.7"}, "", "192.0.2.7", "", 0},
      {"201", {.status = 201, .body = "ip=192.0.2.7"}, "", "192.0.2.7", "", 0},
      {"204", {.status = 204}, "", "", "", 1},
      {"200 without an address", {.body = "no address here"}, "", "", "", 1},
      {"302 with a remembered address", {.status = 302}, "198.51.100.1", "198.51.100.1", "", 0},
      {"302 without one", {.status = 302}, "", "", "HTTP/1.1 302 Found", 2},
      {"401", {.status = 401}, "198.51.100.1", "", "HTTP/1.1 401 Unauthorized", 2},
      {"404", {.status = 404}, "198.51.100.1", "", "HTTP/1.1 404 Not Found", 2},
      {"500", {.status = 500}, "", "", "HTTP/1.1 500 Internal Server Error", 2},
      {"500 with a long status line holding a CR",
       {.status = 500, .reason = forged + filler},
       "",
       "",
       forged_logged + std::string(200 - forged_logged.size(), 'x') + "… (" +
           std::to_string(std::string("HTTP/1.1 500 ").size() + forged.size() + filler.size()) +
           " bytes)",
       2},
  };
  HttpServer server;
  UseDefaultList4({server.Url("/ip")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script("/ip", c.reply);
    service_->Config.CurrIP = c.remembered;
    service_->StateOf(AddressFamily::IPv4).CheckFailures = {1};

    EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), c.result);
    Lines expected = {"Checking external IPv4 address", server.Url("/ip")};
    if (!c.error.empty()) {
      expected.push_back("  Error while doing external IPv4 check");
      expected.push_back("    " + c.error);
    }
    expected.push_back("  Current IPv4 address detected as " + c.result);
    expected.push_back("IPv4 address check complete");
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_EQ(service_->StateOf(AddressFamily::IPv4).CheckFailures,
              std::vector<std::int32_t>{c.counter_after});
  }
  EXPECT_EQ(server.Requests().size(), std::size(cases)) << "one request per check, no retry";
}

TEST_F(ExternalCheckTest, ResultIsTrimmedButLoggedAsFound) {
  HttpServer server;
  server.Script("/ip", {.status = 302});
  UseDefaultList4({server.Url("/ip")});
  service_->Config.CurrIP = " 198.51.100.1\t";
  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "198.51.100.1");
  EXPECT_EQ(TakeLog().at(2), "  Current IPv4 address detected as  198.51.100.1\t");
}

TEST_F(ExternalCheckTest, UnreachableEndpointCountsAsAFailure) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::RefusingPort()) + "/";
  UseDefaultList4({url});
  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "");
  const Lines log = TakeLog();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[2], "  Error while doing external IPv4 check");
  EXPECT_EQ(log[3].rfind("    Failed to connect to 127.0.0.1 port ", 0), 0u) << log[3];
  EXPECT_EQ(service_->StateOf(AddressFamily::IPv4).CheckFailures, std::vector<std::int32_t>{1});
}

TEST_F(ExternalCheckTest, SilentEndpointCostsTheReadTimeOut) {
  HttpServer server(HttpServerOptions{.ipv6 = true});
  server.Script("/", {.kind = HttpReply::Kind::kSilent});
  service_->StateOf(AddressFamily::IPv6).CheckUrls = {
      "http://[localhost]:" + std::to_string(server.Port()) + "/"};
  service_->StateOf(AddressFamily::IPv6).CheckFailures = {0};

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv6), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  EXPECT_EQ(
      TakeLog(),
      (Lines{"Checking external IPv6 address", service_->StateOf(AddressFamily::IPv6).CheckUrls[0],
             "  Error while doing external IPv6 check", "    Read timed out: no data for 10000 ms",
             "  Current IPv6 address detected as ", "IPv6 address check complete"}));
  EXPECT_EQ(service_->StateOf(AddressFamily::IPv6).CheckFailures, std::vector<std::int32_t>{1});
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(ExternalCheckTest, HugeAndEndlessBodiesFailTheCheckCleanly) {
  HttpServer server;
  server.Script("/huge", {.body = "192.0.2.7 ", .filler_bytes = 100u << 20});
  server.Script("/endless", {.kind = HttpReply::Kind::kEndless, .body = "192.0.2.7 "});
  const long peak_before = PeakResidentKiB();
  for (const char* path : {"/huge", "/endless"}) {
    SCOPED_TRACE(path);
    UseDefaultList4({server.Url(path)});
    EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "");
    EXPECT_EQ(TakeLog(),
              (Lines{"Checking external IPv4 address", server.Url(path),
                     "  Error while doing external IPv4 check",
                     "    Response body larger than 1048576 bytes",
                     "  Current IPv4 address detected as ", "IPv4 address check complete"}));
  }
  server.Stop();
  EXPECT_LT(server.BytesSent(), std::uint64_t{48} << 20) << "the client stopped reading early";
  EXPECT_LT(PeakResidentKiB() - peak_before, 32 * 1024) << "memory stayed bounded";
}

TEST_F(ExternalCheckTest, FailureCountersPickTheLeastFailedEntry) {
  HttpServer server4;
  HttpServer server6(HttpServerOptions{.ipv6 = true});
  UseDefaultList4({server4.Url("/a"), server4.Url("/b"), server4.Url("/c")});
  service_->StateOf(AddressFamily::IPv6).CheckUrls = {server6.Url("/d"), server6.Url("/e")};
  service_->StateOf(AddressFamily::IPv6).CheckFailures = {0, 0};
  const HttpReply address4 = {.body = "192.0.2.7"};
  const HttpReply failure = {.status = 500};
  server4.Script("/a", failure);
  server4.Script("/b", address4);
  server6.Script("/d", {.body = "2001:db8:0:0:0:0:0:1"});

  struct Step {
    AddressFamily family;
    std::string path;  // the entry expected to be asked
    std::vector<std::int32_t> counters4;
    std::vector<std::int32_t> counters6;
    std::function<void()> then;  // what changes before the next step
  };
  const Step steps[] = {
      {AddressFamily::IPv4, "/a", {1, 0, 0}, {0, 0}, [] {}},
      {AddressFamily::IPv4, "/b", {1, 0, 0}, {0, 0}, [&] { server4.Script("/b", failure); }},
      {AddressFamily::IPv6, "/d", {1, 0, 0}, {0, 0}, [] {}},
      {AddressFamily::IPv4, "/b", {1, 1, 0}, {0, 0}, [&] { server4.Script("/c", failure); }},
      {AddressFamily::IPv4, "/c", {1, 1, 1}, {0, 0}, [&] { server4.Script("/a", address4); }},
      {AddressFamily::IPv4, "/a", {0, 1, 1}, {0, 0}, [] {}},
  };
  std::size_t step_number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++step_number));
    const HttpServer& server = step.family == AddressFamily::IPv4 ? server4 : server6;
    const std::size_t before = server.Requests().size();
    static_cast<void>(service_->CheckExternalAddress(step.family));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().target, step.path);
    EXPECT_EQ(service_->StateOf(AddressFamily::IPv4).CheckFailures, step.counters4);
    EXPECT_EQ(service_->StateOf(AddressFamily::IPv6).CheckFailures, step.counters6);
    step.then();
  }
}

TEST_F(ExternalCheckTest, CheckUrlServesBothFamiliesWithTheRememberedAddress) {
  HttpServer server;
  server.Script("/check", {.body = "you are 192.0.2.7"});
  const std::string base = "http://user:pw@127.0.0.1:" + std::to_string(server.Port());
  service_->Config.URLCheck = base + "/check?a=%IP%&b=%ip%";
  service_->Config.CurrIP = "198.51.100.1";
  const auto counters4 = service_->StateOf(AddressFamily::IPv4).CheckFailures;
  const auto counters6 = service_->StateOf(AddressFamily::IPv6).CheckFailures;

  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "192.0.2.7");
  // Without brackets the IPv6 check goes over IPv4 too; the body holds no IPv6 address.
  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv6), "");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/check?a=198.51.100.1&b=198.51.100.1");
  EXPECT_EQ(requests[1].target, "/check?a=&b=") << "no remembered IPv6 address";
  const Lines log = TakeLog();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[1], "http://user:***@127.0.0.1:" + std::to_string(server.Port()) +
                        "/check?a=198.51.100.1&b=198.51.100.1")
      << "the password stays out of the log";
  EXPECT_EQ(log[6], "  Current IPv6 address detected as ");
  EXPECT_EQ(service_->StateOf(AddressFamily::IPv4).CheckFailures, counters4)
      << "the default lists play no part";
  EXPECT_EQ(service_->StateOf(AddressFamily::IPv6).CheckFailures, counters6);
}

TEST_F(ExternalCheckTest, LocalInterfaceFlagFollowsWhatWasLearned) {
  HttpServer server;
  UseDefaultList4({server.Url("/ip")});

  server.Script("/ip", {.body = "127.0.0.1"});
  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "127.0.0.1");
  EXPECT_TRUE(service_->StateOf(AddressFamily::IPv4).LocalExternal);
  EXPECT_FALSE(service_->StateOf(AddressFamily::IPv6).LocalExternal);
  EXPECT_EQ(TakeLog(), (Lines{"Checking external IPv4 address", server.Url("/ip"),
                              "  Current IPv4 address detected as 127.0.0.1",
                              "IPv4 external address 127.0.0.1 detected on local interface",
                              "IPv4 address check complete"}));

  server.Script("/ip", {.status = 404});
  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "");
  EXPECT_TRUE(service_->StateOf(AddressFamily::IPv4).LocalExternal)
      << "a check that learns nothing leaves the flag";

  server.Script("/ip", {.body = "192.0.2.7"});
  EXPECT_EQ(service_->CheckExternalAddress(AddressFamily::IPv4), "192.0.2.7");
  EXPECT_FALSE(service_->StateOf(AddressFamily::IPv4).LocalExternal);
}

}  // namespace
}  // namespace vantrel
