#include <gtest/gtest.h>

#include <regex>

#include "platform/log/log_file.h"
#include "tests/log_file_fixture.h"
#include "tests/support/child_process.h"

namespace vantrel {
namespace {

using test::LogMessages;
using test::ReadFile;

TEST_F(LogFile, LevelIsAThreshold) {
  const struct {
    std::int32_t log_level;
    std::vector<std::string> written;
  } cases[] = {
      {0, {}},
      {1, {"one"}},
      {2, {"one"}},
      {3, {"one", "three"}},
      {4, {"one", "three", "four"}},
      {9, {"one", "three", "four", "five"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(root_.Path() / "logs");
    TVantrelService& service = Service(c.log_level);
    service.WriteLog("one", MessageLevel::Lifecycle);
    service.WriteLog("three", MessageLevel::Event);
    service.WriteLog("four", MessageLevel::Detail);
    service.WriteLog("five", MessageLevel::CheckUrl);
    EXPECT_EQ(std::filesystem::exists(Log()), !c.written.empty()) << c.log_level;
    if (!c.written.empty()) {
      EXPECT_EQ(LogMessages(Log()), c.written) << c.log_level;
    }
  }
}

TEST_F(LogFile, NoFileNameCreatesNothing) {
  TVantrelService& service = Service(9);
  service.Config.LogFile = "";
  service.WriteLog("Service starting", MessageLevel::Lifecycle);
  EXPECT_FALSE(std::filesystem::exists(root_.Path() / "logs"));
}

TEST_F(LogFile, LinesAreStampedAndEndInCrLf) {
  TVantrelService& service = Service(4);
  service.WriteLog("  Result: first\nsecond\n", MessageLevel::Detail);
  service.WriteLog("Update complete", MessageLevel::Detail);
  const std::string content = ReadFile(Log());
#ifdef _WIN32
  // The system's short date and long time: scripts/test-windows sets the regional settings
  // to "dd.MM.yyyy" and "HH:mm:ss", which the fixed form would not give.
  const std::string stamp = R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\])";
#else
  const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])";
#endif
  const std::regex stamped(stamp + R"(   Result: first\r\nsecond\r\n\r\n)" + stamp +
                           R"( Update complete\r\n)");
  EXPECT_TRUE(std::regex_match(content, stamped)) << content;
}

TEST_F(LogFile, RotatesStrictlyAboveTheLimit) {
  TVantrelService& service = Service(1, 1);
  // Each line is "[yyyy-mm-dd hh:mm:ss] " (22 bytes) + message + CR LF.
  const std::string filler(1024 - 22 - 2 - 1, 'x');
  service.WriteLog(filler + "y", MessageLevel::Lifecycle);  // exactly 1024 bytes: no rotation
  EXPECT_EQ(std::filesystem::file_size(Log()), 1024u);
  EXPECT_FALSE(std::filesystem::exists(Log().string() + ".bak"));
  service.WriteLog("over", MessageLevel::Lifecycle);  // one line more: moved to the backup
  EXPECT_FALSE(std::filesystem::exists(Log()));
  EXPECT_EQ(LogMessages(Log().string() + ".bak"), (std::vector<std::string>{filler + "y", "over"}));
  service.WriteLog("fresh", MessageLevel::Lifecycle);
  EXPECT_EQ(LogMessages(Log()), std::vector<std::string>{"fresh"});

  // The next rotation replaces the older backup.
  service.WriteLog(filler, MessageLevel::Lifecycle);
  EXPECT_EQ(LogMessages(Log().string() + ".bak"), (std::vector<std::string>{"fresh", filler}));
}

TEST_F(LogFile, ZeroSizeNeverRotates) {
  TVantrelService& service = Service(1, 0);
  for (int i = 0; i < 200; ++i) service.WriteLog(std::string(100, 'x'), MessageLevel::Lifecycle);
  EXPECT_GT(std::filesystem::file_size(Log()), 20000u);
  EXPECT_FALSE(std::filesystem::exists(Log().string() + ".bak"));
}

// The end of the log as an administrator reads it: whole lines only, nothing created.
TEST_F(LogFile, TailGivesTheLastWholeLinesAndCreatesNothing) {
  TVantrelService& service = Service(1);
  for (int i = 0; i < 100; ++i)
    service.WriteLog("line " + std::to_string(1000 + i), MessageLevel::Lifecycle);
  // Each line is 22 + 9 + 2 bytes: 70 bytes start inside the third line from the end.
  const platform::LogTail tail =
      platform::ReadLogTail(service.Config.LogDir, service.Config.LogFile, 70);
  EXPECT_FALSE(tail.error) << tail.error.message;
  EXPECT_EQ(LogMessages(Log()).back(), "line 1099");
  EXPECT_EQ(tail.text.size(), 66u) << tail.text;
  EXPECT_NE(tail.text.find("] line 1098\r\n["), std::string::npos) << tail.text;
  EXPECT_TRUE(tail.text.ends_with("] line 1099\r\n")) << tail.text;

  const std::string missing = (root_.Path() / "nowhere").string() + platform::kFolderSeparator;
  EXPECT_EQ(platform::ReadLogTail(missing, "vantrel.log", 70).error.code, ErrorCode::NotFound);
  EXPECT_FALSE(std::filesystem::exists(root_.Path() / "nowhere"));
}

}  // namespace
}  // namespace vantrel
