#include <gtest/gtest.h>

#include <algorithm>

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

constexpr const char* kAddress4 = "198.51.100.23";
constexpr const char* kAddress6 = "2001:db8:1:2:3:4:5:6";

HttpReply Body(std::string body) { return HttpReply{.body = std::move(body)}; }
HttpReply Status(int status) { return HttpReply{.status = status}; }

// The check cycle driven tick by tick: the test is the clock, and the peers are real local
// HTTP servers. The service starts as a fresh start leaves it: start-up mode, a forced update
// pending.
class CheckCycle : public test::ServiceInFreshRoot {
 protected:
  CheckCycle() : ServiceInFreshRoot(R"({"LogFile": "vantrel.log", "LogLevel": 9})") {
    server_.Script("/check", Body(std::string("Your IP: ") + kAddress4));
    server_.Script("/update", Body("good"));
  }

  void UseCheckUrl() { Service().Config.URLCheck = server_.Url("/check"); }
  void UseUpdateUrl4() { Service().Config.URLUpdate = server_.Url("/update?ip=%IP%"); }
  void UseUpdateUrl6() { Service().Config.URLUpdate6 = server_.Url("/update?ip6=%IP%"); }
  // The forced period (CheckForce, in hours of one-minute ticks) falls on the `tick`th tick
  // from now: a period of one hour, most of it counted already.
  void ForceOnTick(std::int32_t tick) {
    Service().Config.CheckForce = 1;
    Service().ForceTicks = kTicksPerHour - tick;
  }

  // The targets the server was asked for, in order, from request `from` on.
  std::vector<std::string> Targets(std::size_t from = 0) const {
    std::vector<std::string> targets;
    auto requests = server_.Requests();
    for (std::size_t i = from; i < requests.size(); ++i) targets.push_back(requests[i].target);
    return targets;
  }
  bool Logged(const std::string& message) const {
    auto log = Log();
    return std::find(log.begin(), log.end(), message) != log.end();
  }
  std::string StoredCurrIP() const {
    return SettingsKey::Open(KeyAccess::Read).ReadString(SettingId::CurrIP);
  }

  HttpServer server_;
};

TEST_F(CheckCycle, FirstPassSendsTheAddressThenTicksSlowDown) {
  UseCheckUrl();
  UseUpdateUrl4();
  Service().Timer1Timer();

  const std::string update = "/update?ip=" + std::string(kAddress4);
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/check", update}));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Checking external IPv4 address",
                       server_.Url("/check"),
                       "  Current IPv4 address detected as 198.51.100.23",
                       "IPv4 address check complete",
                       "IPv4 changed:  != 198.51.100.23",
                       "Updating dynamic DNS IPv4 to 198.51.100.23",
                       "  Using update URL " + server_.Url(update),
                       "  Update successful",
                       "Update complete",
                   }));
  EXPECT_EQ(Service().Config.CurrIP, kAddress4);
  EXPECT_EQ(StoredCurrIP(), kAddress4);
  EXPECT_FALSE(Service().StartupCheck);
  EXPECT_FALSE(Service().ForceUpdate);
  EXPECT_EQ(Service().Timer1.Interval(), 60000ms);

  // Steady: a pass every CheckInterval (10) ticks; the same address is not sent again.
  for (int tick = 2; tick <= 10; ++tick) Service().Timer1Timer();
  EXPECT_EQ(Targets(2), std::vector<std::string>{});
  Service().Timer1Timer();
  EXPECT_EQ(Targets(2), std::vector<std::string>{"/check"});
  for (int tick = 12; tick <= 21; ++tick) Service().Timer1Timer();
  EXPECT_EQ(Targets(2), (std::vector<std::string>{"/check", "/check"}));
}

TEST_F(CheckCycle, StartUpRepeatsEveryTickUntilAnAddressIsLearned) {
  UseCheckUrl();
  UseUpdateUrl4();
  server_.Script("/check", Status(500));
  for (int tick = 1; tick <= 3; ++tick) {
    Service().Timer1Timer();
    EXPECT_EQ(Service().Timer1.Interval(), 5000ms) << tick;
    EXPECT_EQ(Service().CheckTicks, Service().Config.CheckInterval - 1) << tick;
  }
  EXPECT_EQ(Targets(), (std::vector<std::string>(3, "/check")));

  server_.Script("/check", Body(kAddress4));
  Service().Timer1Timer();
  EXPECT_EQ(Targets(3), (std::vector<std::string>{"/check", "/update?ip=198.51.100.23"}));
  EXPECT_EQ(Service().Timer1.Interval(), 60000ms);
}

TEST_F(CheckCycle, AStartSendsEvenAnUnchangedAddress) {
  UseCheckUrl();
  UseUpdateUrl4();
  Service().Config.CurrIP = kAddress4;
  Service().Timer1Timer();
  EXPECT_TRUE(Logged("IPv4 changed: 198.51.100.23 != 198.51.100.23"));
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/check", "/update?ip=198.51.100.23"}));
}

TEST_F(CheckCycle, ForcedPeriodCountsEveryTickAndEndsInOneUpdate) {
  UseCheckUrl();
  UseUpdateUrl4();
  ForceOnTick(4);
  Service().Timer1Timer();  // tick 1: start-up pass and update
  Service().Timer1Timer();
  Service().Timer1Timer();
  EXPECT_EQ(Targets().size(), 2u);
  Service().Timer1Timer();  // tick 4: the forced period is reached
  EXPECT_TRUE(Logged("Forcing update to dynamic DNS service"));
  EXPECT_EQ(Targets(2), (std::vector<std::string>{"/check", "/update?ip=198.51.100.23"}));
  EXPECT_FALSE(Service().ForceUpdate);
  EXPECT_EQ(Service().ForceTicks, 0);
}

TEST_F(CheckCycle, ARefusedUpdateIsHeldUntilTheSettingsAreReadAgainOrTheTroubleLapses) {
  struct Case {
    const char* code;
    bool lasting;
  };
  const std::string update = "/update?ip=" + std::string(kAddress4);
  std::chrono::steady_clock::time_point now{};
  for (const Case& c : {Case{"badauth", true}, Case{"911", false}}) {
    SCOPED_TRACE(c.code);
    SettingsKey key = SettingsKey::Open(KeyAccess::Write);
    key.WriteString(SettingId::CurrIP, "192.0.2.1");
    key.Close();
    service_.emplace();
    TakeLog();
    Service().HoldClock = [&now] { return now; };
    UseCheckUrl();
    UseUpdateUrl4();
    Service().Config.CheckInterval = 1;
    ForceOnTick(3);
    server_.Script("/update", Body(c.code));
    const std::size_t from = server_.Requests().size();

    Service().Timer1Timer();  // tick 1: the start's update is refused
    ASSERT_EQ(Targets(from), (std::vector<std::string>{"/check", update}));
    EXPECT_EQ(Service().Config.CurrIP, "192.0.2.1");
    EXPECT_EQ(StoredCurrIP(), "192.0.2.1");
    EXPECT_TRUE(Logged(c.lasting ? "  The provider refused the update (badauth); no more IPv4 "
                                   "updates until the settings change"
                                 : "  The provider refused the update (911); retrying after 30 "
                                   "minutes"));
    const std::string held =
        "  IPv4 update held: the provider refused it (" + std::string(c.code) + ")";

    // The address is still checked, and the update it needs held, forced or not.
    server_.Script("/update", Body("good"));
    Service().Timer1Timer();
    now += 29min;
    Service().Timer1Timer();  // tick 3: the forced period
    EXPECT_TRUE(Logged("Forcing update to dynamic DNS service"));
    EXPECT_FALSE(Service().ForceUpdate);
    EXPECT_EQ(Targets(from + 2), (std::vector<std::string>{"/check", "/check"}));
    const auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "IPv4 changed: 192.0.2.1 != 198.51.100.23"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), held), 2);

    now += 1min;
    Service().Timer1Timer();
    if (c.lasting) {
      EXPECT_EQ(Targets(from + 4), std::vector<std::string>{"/check"});
      // A reload builds a new service object, which reads the settings again.
      service_.emplace();
      UseCheckUrl();
      UseUpdateUrl4();
      Service().Timer1Timer();
    }
    EXPECT_EQ(Targets(Targets().size() - 2), (std::vector<std::string>{"/check", update}));
    EXPECT_EQ(Service().Config.CurrIP, kAddress4);
    EXPECT_FALSE(Service().StateOf(AddressFamily::IPv4).Hold.Held());
  }
}

TEST_F(CheckCycle, NothingConfiguredMeansNoPassOnlyTheForcedLine) {
  Service().Config.CheckForce = 1;
  for (int tick = 1; tick <= 2 * kTicksPerHour; ++tick) Service().Timer1Timer();
  EXPECT_TRUE(Targets().empty());
  EXPECT_EQ(Service().Timer1.Interval(), 5000ms);
  EXPECT_EQ(Log(), (std::vector<std::string>(2, "Forcing update to dynamic DNS service")));
}

TEST_F(CheckCycle, AForcedUpdateGoesToIPv4FirstAndIPv6OnlyWhenChanged) {
  server_.Script("/check", Body(std::string(kAddress4) + " " + kAddress6));
  UseCheckUrl();
  UseUpdateUrl4();
  UseUpdateUrl6();
  Service().Config.CurrIP6 = kAddress6;
  Service().Timer1Timer();
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/check", "/check", "/update?ip=198.51.100.23"}));

  // IPv4 learns nothing in the next forced pass: the forced update goes to IPv6.
  server_.Script("/check", Body(kAddress6));
  Service().ForceUpdate = true;
  Service().Timer1Timer();
  EXPECT_EQ(Targets(3),
            (std::vector<std::string>{"/check", "/check", "/update?ip6=2001:db8:1:2:3:4:5:6"}));
  EXPECT_EQ(Service().Config.CurrIP6, kAddress6);
}

TEST_F(CheckCycle, IPv6DownEndsStartUpAndWaitsForTheNextPeriodicPass) {
  server_.Script("/check4", Body(kAddress4));
  server_.Script("/check6", Status(503));
  Service().StateOf(AddressFamily::IPv4).CheckUrls = {server_.Url("/check4")};
  Service().StateOf(AddressFamily::IPv4).CheckFailures = {0};
  Service().StateOf(AddressFamily::IPv6).CheckUrls = {server_.Url("/check6")};
  Service().StateOf(AddressFamily::IPv6).CheckFailures = {0};
  UseUpdateUrl4();
  UseUpdateUrl6();
  Service().Timer1Timer();
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"/check4", "/check6", "/update?ip=198.51.100.23"}));
  EXPECT_EQ(Service().Timer1.Interval(), 60000ms);
  for (int tick = 2; tick <= 10; ++tick) Service().Timer1Timer();
  EXPECT_EQ(Targets().size(), 3u);
  Service().Timer1Timer();
  EXPECT_EQ(Targets(3), (std::vector<std::string>{"/check4", "/check6"}));
}

TEST_F(CheckCycle, AnAddressOnAnInterfaceIsWatchedThereUntilAnUpdateIsForced) {
  server_.Script("/check", Body("127.0.0.1"));
  UseCheckUrl();
  UseUpdateUrl4();
  Service().Config.CheckInterval = 1;
  Service().Timer1Timer();
  ASSERT_TRUE(Service().StateOf(AddressFamily::IPv4).LocalExternal);
  EXPECT_TRUE(Logged("IPv4 external address 127.0.0.1 detected on local interface"));
  EXPECT_EQ(Targets().size(), 2u);

  Service().Timer1Timer();
  Service().Timer1Timer();
  EXPECT_EQ(Targets().size(), 2u);
  auto log = Log();
  EXPECT_EQ(
      std::count(log.begin(), log.end(), "IPv4 local interface unchanged; skipping external check"),
      2);

  // The shortcut does not swallow a forced update: the pass asks the endpoint and sends.
  Service().ForceUpdate = true;
  Service().Timer1Timer();
  EXPECT_EQ(Targets(2), (std::vector<std::string>{"/check", "/update?ip=127.0.0.1"}));
  EXPECT_FALSE(Service().ForceUpdate);
}

TEST_F(CheckCycle, ZeroIntervalChecksOnlyWhenForced) {
  UseCheckUrl();
  UseUpdateUrl4();
  Service().Config.CheckInterval = 0;
  Service().CheckTicks = -1;
  ForceOnTick(5);
  Service().Timer1Timer();
  for (int tick = 2; tick <= 4; ++tick) Service().Timer1Timer();
  EXPECT_EQ(Targets().size(), 2u);
  Service().Timer1Timer();  // tick 5: forced
  EXPECT_EQ(Targets().size(), 4u);
}

TEST_F(CheckCycle, ZeroForcePeriodNeverForcesAgain) {
  UseCheckUrl();
  UseUpdateUrl4();
  Service().Config.CheckForce = 0;
  Service().Config.CheckInterval = 2;
  for (int tick = 1; tick <= 9; ++tick) Service().Timer1Timer();
  // The start's update, then passes every second tick that find the same address.
  const auto targets = Targets();
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/update?ip=198.51.100.23"), 1);
  EXPECT_FALSE(Logged("Forcing update to dynamic DNS service"));
}

}  // namespace
}  // namespace vantrel
