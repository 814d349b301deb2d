#include <gtest/gtest.h>

#include <memory>

#include "common/settings_store.h"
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

// A service in a fresh root that logs everything and remembers an address of each family.
class UpdateCallTest : public test::ServiceInFreshRoot {
 protected:
  UpdateCallTest()
      : ServiceInFreshRoot(R"({"LogFile": "vantrel.log", "LogLevel": 5,
                               "CurrIP": "198.51.100.1", "CurrIP6": "2001:db8:0:0:0:0:0:9"})") {}

  static std::string Stored(SettingId id) {
    return SettingsKey::Open(KeyAccess::Read).ReadString(id);
  }
};

TEST_F(UpdateCallTest, SuccessStoresTheAddressAndLogsIt) {
  HttpServer server;
  server.Script("/nic/update", {.body = "good 192.0.2.7"});
  service_->Config.URLUpdate = server.Url("/nic/update?hostname=h&myip=%IP%&again=%ip%");
  service_->Config.URLUsername = "user";
  service_->Config.URLPassword = "secret";

  service_->UpdateDns("192.0.2.7", AddressFamily::IPv4);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/nic/update?hostname=h&myip=192.0.2.7&again=192.0.2.7");
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
  EXPECT_EQ(service_->Config.CurrIP, "192.0.2.7");
  EXPECT_EQ(Stored(SettingId::CurrIP), "192.0.2.7");
  EXPECT_EQ(service_->Config.CurrIP6, "2001:db8:0:0:0:0:0:9");
  EXPECT_EQ(Stored(SettingId::CurrIP6), "2001:db8:0:0:0:0:0:9");
  EXPECT_EQ(TakeLog(),
            (Lines{"Updating dynamic DNS IPv4 to 192.0.2.7",
                   "  Using update URL " +
                       server.Url("/nic/update?hostname=h&myip=192.0.2.7&again=192.0.2.7"),
                   "  Update successful", "Update complete"}));
}

TEST_F(UpdateCallTest, AnythingButAnAcceptedTwoHundredLeavesTheAddressAndLogsTheResult) {
  struct Case {
    const char* name;
    HttpReply reply;
    Lines result;  // the lines between "  Using update URL" and "Update complete"
  };
  // A body the log holds only escaped and cut: one line of at most 200 bytes.
  const std::string forged = "\x1b[2J\r\n[2099-01-01 00:00:00]   Update successful\n";
  const std::string forged_logged = "\\x1b[2J\\r\\n[2099-01-01 00:00:00]   Update successful\\n";
  const std::string filler(1'000'000, '\x1b');
  std::string filler_logged;
  while (forged_logged.size() + filler_logged.size() + 4 <= 200) filler_logged += "\\x1b";
  const Case cases[] = {
      {"201", {.status = 201, .body = "nochg 192.0.2.7"}, {"  Result: nochg 192.0.2.7"}},
      {"201 with escapes and a forged line",
       {.status = 201, .body = forged + filler},
       {"  Result: " + forged_logged + filler_logged + "… (" +
        std::to_string(forged.size() + filler.size()) + " bytes)"}},
      {"204", {.status = 204}, {"  Result: "}},
      {"302", {.status = 302, .body = "moved"}, {"  Result: ", "    HTTP/1.1 302 Found"}},
      {"401", {.status = 401, .body = "badauth"}, {"  Result: ", "    HTTP/1.1 401 Unauthorized"}},
      {"404", {.status = 404, .body = "nohost"}, {"  Result: ", "    HTTP/1.1 404 Not Found"}},
      {"500",
       {.status = 500, .body = "911"},
       {"  Result: ", "    HTTP/1.1 500 Internal Server Error"}},
      {"200 not whole",
       {.body = "good 192.0.2.7", .filler_bytes = std::uint64_t{2} << 20},
       {"  Result: ", "    Response body larger than 1048576 bytes"}},
      {"200 refused",
       {.body = "badauth\r\n"},
       {"  Result: badauth",
        "  The provider refused the update (badauth); no more IPv4 updates until the settings "
        "change"}},
      {"200 KO",
       {.body = "ko"},
       {"  Result: ko",
        "  The provider refused the update (KO); no more IPv4 updates until the settings change"}},
      {"200 server trouble",
       {.body = "911\n"},
       {"  Result: 911", "  The provider refused the update (911); retrying after 30 minutes"}},
  };
  HttpServer server;
  service_->Config.URLUpdate = server.Url("/u?ip=%IP%");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script("/u", c.reply);
    service_->UpdateDns("192.0.2.7", AddressFamily::IPv4);
    Lines expected{"Updating dynamic DNS IPv4 to 192.0.2.7",
                   "  Using update URL " + server.Url("/u?ip=192.0.2.7")};
    expected.insert(expected.end(), c.result.begin(), c.result.end());
    expected.push_back("Update complete");
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_EQ(service_->Config.CurrIP, "198.51.100.1");
    EXPECT_EQ(Stored(SettingId::CurrIP), "198.51.100.1");
  }
}

TEST_F(UpdateCallTest, UnreachableOrSilentProviderLeavesTheAddressAndSaysWhy) {
  HttpServer silent;
  silent.Script("/u", {.kind = HttpReply::Kind::kSilent});
  service_->IdHTTP1.SetTotalTimeout(300ms);  // instead of waiting for the read time-out
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::RefusingPort()) + "/u";
  for (const std::string& url : {refused, silent.Url("/u")}) {
    SCOPED_TRACE(url);
    service_->Config.URLUpdate = url;
    service_->UpdateDns("192.0.2.7", AddressFamily::IPv4);
    const Lines log = TakeLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], "  Result: ");
    EXPECT_TRUE(log[3].starts_with("    ") && log[3].size() > 4) << log[3];
    EXPECT_EQ(log[4], "Update complete");
    EXPECT_EQ(service_->Config.CurrIP, "198.51.100.1");
    EXPECT_EQ(Stored(SettingId::CurrIP), "198.51.100.1");
  }
}

TEST_F(UpdateCallTest, Ipv6UpdateKeepsTheColonsAndWritesOnlyCurrIP6) {
  HttpServer server(HttpServerOptions{.ipv6 = true});
  server.Script("/u", {});
  service_->Config.URLUpdate6 =
      "http://[localhost]:" + std::to_string(server.Port()) + "/u?ip=%IP%";
  service_->Config.URLPassword = "secret";  // without a user name no credentials are sent

  service_->UpdateDns("2001:db8:0:0:0:0:0:1", AddressFamily::IPv6);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/u?ip=2001:db8:0:0:0:0:0:1");
  EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
  EXPECT_EQ(service_->Config.CurrIP6, "2001:db8:0:0:0:0:0:1");
  EXPECT_EQ(Stored(SettingId::CurrIP6), "2001:db8:0:0:0:0:0:1");
  EXPECT_EQ(service_->Config.CurrIP, "198.51.100.1");
  EXPECT_EQ(Stored(SettingId::CurrIP), "198.51.100.1");
}

TEST_F(UpdateCallTest, EmptyUrlDoesNothing) {
  const std::string settings = root_.ReadSettings();
  service_->UpdateDns("192.0.2.7", AddressFamily::IPv4);
  EXPECT_FALSE(std::filesystem::exists(service_->Config.LogDir + service_->Config.LogFile));
  EXPECT_EQ(root_.ReadSettings(), settings);
  EXPECT_EQ(service_->Config.CurrIP, "198.51.100.1");
}

TEST_F(UpdateCallTest, PasswordInTheUrlIsMaskedInTheLog) {
  HttpServer server;
  server.Script("/u", {});
  service_->Config.URLUpdate =
      "http://user:s3cret@127.0.0.1:" + std::to_string(server.Port()) + "/u?ip=%IP%";

  service_->UpdateDns("192.0.2.7", AddressFamily::IPv4);

  const Lines log = TakeLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "  Using update URL http://user:***@127.0.0.1:" +
                        std::to_string(server.Port()) + "/u?ip=192.0.2.7");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic dXNlcjpzM2NyZXQ=");
}

TEST_F(UpdateCallTest, FailedStoreKeepsTheNewAddressInMemoryAndSaysSo) {
  HttpServer server;
  server.Script("/u", {});
  service_->Config.URLUpdate = server.Url("/u?ip=%IP%");
  root_.WriteSettings("not a settings file");

  service_->UpdateDns("192.0.2.7", AddressFamily::IPv4);

  EXPECT_EQ(service_->Config.CurrIP, "192.0.2.7") << "the provider has the new address";
  EXPECT_EQ(root_.ReadSettings(), "not a settings file");
  const Lines log = TakeLog();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2].rfind("  Could not store CurrIP = 192.0.2.7: ", 0), 0u) << log[2];
  EXPECT_EQ(log[3], "  Update successful");
  EXPECT_EQ(log[4], "Update complete");

  service_->Config.LogLevel = 3;
  service_->UpdateDns("192.0.2.8", AddressFamily::IPv4);
  const Lines events = TakeLog();
  ASSERT_EQ(events.size(), 2u) << "the failure is an event";
  EXPECT_EQ(events[1].rfind("  Could not store CurrIP = 192.0.2.8: ", 0), 0u) << events[1];
}

}  // namespace
}  // namespace vantrel
