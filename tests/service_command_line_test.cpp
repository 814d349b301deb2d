// The vantrel program's switches, through the real binary: the ones that only print, wrong
// ones, and one check pass on demand against a local check endpoint and provider.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/settings_store.h"
#include "tests/support/child_process.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/vantrelctl_run.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpServer;
using test::ProgramRun;
using test::TempRoot;
using Strings = std::vector<std::string>;

ProgramRun RunVantrel(const TempRoot& root, const Strings& args) {
  return test::RunBuilt(root, "service/vantrel", args);
}

// Everything below `folder`, relative to it.
Strings Entries(const std::filesystem::path& folder) {
  Strings entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    entries.push_back(std::filesystem::relative(entry.path(), folder).string());
  }
  return entries;
}

TEST(VantrelSwitches, InformationAndWrongSwitchesStartNothingAndCreateNothing) {
  struct Case {
    Strings args;
    int status;
    std::string out_start;
    std::string err_start;
  };
  const Case cases[] = {
      {{"--version"}, 0, "vantrel 1.0.0\n", ""},
      {{"--help"}, 0, "Usage: vantrel [", ""},
      {{"--install", "--help"}, 0, "Usage: vantrel [", ""},
      {{"/?"}, 0, "Usage: vantrel [", ""},
      {{"--verison"}, 2, "", "vantrel: unknown argument \"--verison\"\n\nUsage: vantrel ["},
      {{"start"}, 2, "", "vantrel: unknown argument \"start\""},
      {{"--force"}, 2, "", "vantrel: --force goes only with --once"},
      {{"--once", "--uninstall"}, 2, "", "vantrel: choose one of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const TempRoot root;
    const ProgramRun run = RunVantrel(root, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start) << run.out;
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start) << run.err;
    if (c.status == 2) {
      EXPECT_NE(run.err.find("Exit status: 0 success"), std::string::npos);
    }
    // TempRoot itself made tmp/; the program added nothing, the settings store least of all.
    EXPECT_EQ(Entries(root.Path()), Strings{"tmp"});
  }
}

// A check endpoint that answers one address, and a provider.
class RunOnce : public ::testing::Test {
 protected:
  RunOnce() {
    server_.Script("/check", HttpReply{.body = "Current IP Address: 198.51.100.23\n"});
    server_.Script("/nic/update", HttpReply{.body = "good"});
    SettingsKey key = SettingsKey::Open(KeyAccess::Write);
    key.WriteString(SettingId::URLCheck, server_.Url("/check"));
    key.WriteString(SettingId::URLUpdate, server_.Url("/nic/update?myip=%IP%"));
    key.WriteString(SettingId::LogFile, "vantrel.log");
    key.WriteInteger(SettingId::LogLevel, 4);
    key.Close();
  }

  ProgramRun Once(const Strings& args = {}) {
    Strings all{"--once"};
    all.insert(all.end(), args.begin(), args.end());
    return RunVantrel(root_, all);
  }
  std::size_t Updates() const {
    std::size_t count = 0;
    for (const auto& request : server_.Requests()) {
      count += request.target.starts_with("/nic/update") ? 1 : 0;
    }
    return count;
  }
  std::string StoredCurrIP() const {
    return nlohmann::json::parse(root_.ReadSettings()).value("CurrIP", "");
  }

  TempRoot root_;
  HttpServer server_;
};

TEST_F(RunOnce, UpdatesAChangedAddressOnlyUnlessForced) {
  const ProgramRun first = Once();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Updates(), 1u);
  EXPECT_EQ(StoredCurrIP(), "198.51.100.23");
  // The log lines went to the log file and, stamped the same way, to standard error.
  const Strings logged = test::TakeLogMessages(root_.Path() / "tmp/Vantrel/vantrel.log");
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(std::find(logged.begin(), logged.end(), "  Update successful"), logged.end());
  EXPECT_NE(first.err.find("] IPv4 changed:  != 198.51.100.23\n"), std::string::npos) << first.err;
  EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), std::ptrdiff_t(logged.size()));

  const ProgramRun unchanged = Once();
  EXPECT_EQ(unchanged.status, 0) << unchanged.err;
  EXPECT_EQ(Updates(), 1u);
  EXPECT_EQ(unchanged.err.find("Updating dynamic DNS"), std::string::npos) << unchanged.err;

  const ProgramRun forced = Once({"--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Updates(), 2u);
  EXPECT_NE(forced.err.find("IPv4 changed: 198.51.100.23 != 198.51.100.23"), std::string::npos);
}

TEST_F(RunOnce, FailsWhenAnAddressCannotBeLearnedOrTheUpdateFails) {
  server_.Script("/nic/update", HttpReply{.status = 500});
  const ProgramRun refused = Once();
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(Updates(), 1u);
  EXPECT_EQ(StoredCurrIP(), "");

  // A refusal in a 200 answer fails even a forced update of the address already stored.
  server_.Script("/nic/update", HttpReply{.body = "badauth"});
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  key.WriteString(SettingId::CurrIP, "198.51.100.23");
  key.Close();
  const ProgramRun rejected = Once({"--force"});
  EXPECT_EQ(rejected.status, 1) << rejected.err;
  EXPECT_EQ(Updates(), 2u);
  EXPECT_TRUE(rejected.err.ends_with("\nvantrel: the provider refused the IPv4 update (badauth)\n"))
      << rejected.err;

  server_.Script("/check", HttpReply{.status = 503});
  const ProgramRun unchecked = Once();
  EXPECT_EQ(unchecked.status, 1) << unchecked.err;
  EXPECT_EQ(Updates(), 2u);
  EXPECT_NE(unchecked.err.find("Error while doing external IPv4 check"), std::string::npos);

  root_.WriteSettings("{}");
  const ProgramRun unconfigured = Once();
  EXPECT_EQ(unconfigured.status, 1);
  EXPECT_EQ(unconfigured.err, "vantrel: no update URL is set; nothing to check\n");
  EXPECT_EQ(server_.Requests().size(), 5u);
}

}  // namespace
}  // namespace vantrel
