// The log folder's protection with Linux modes, owners and links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "platform/log/log_file.h"
#include "platform/system/linux/unique_fd.h"
#include "tests/log_file_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using test::LogMessages;
using test::ReadFile;

// Hands `path` (not a link's target) to another user, uid 65534.
void GiveAway(const std::filesystem::path& path) {
  EXPECT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
}

TEST_F(LogFile, FolderIsPrivate) {
  Service(1).WriteLog("Service starting", MessageLevel::Lifecycle);
  struct stat folder {};
  ASSERT_EQ(::stat(Folder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(LogFile, NeverWritesThroughALink) {
  TVantrelService& service = Service(1, 1);
  std::filesystem::create_directories(Folder());
  const auto target = root_.Path() / "victim";
  std::ofstream(target) << "precious";
  std::filesystem::create_symlink(target, Log());
  service.WriteLog("Service starting", MessageLevel::Lifecycle);
  EXPECT_EQ(ReadFile(target), "precious");

  // A planted backup link is replaced by the rotation, not written through.
  std::filesystem::remove(Log());
  std::filesystem::create_symlink(target, Log().string() + ".bak");
  service.WriteLog(std::string(2000, 'x'), MessageLevel::Lifecycle);
  EXPECT_EQ(ReadFile(target), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(Log().string() + ".bak"));
}

TEST_F(LogFile, RefusesAFolderLinkInAWorldWritableFolder) {
  const auto shared = root_.Path() / "shared";
  const auto elsewhere = root_.Path() / "elsewhere";
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(elsewhere);
  ::chmod(shared.c_str(), 01777);
  std::filesystem::create_directory_symlink(elsewhere, shared / "Vantrel");
  TVantrelService& service = Service(1);
  service.Config.LogDir = (shared / "Vantrel").string() + "/";
  service.WriteLog("Service starting", MessageLevel::Lifecycle);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// Hostile files and folders around the log path, planted by another user (uid 65534) where a
// shared folder lets them. Nothing may be written through them, the service never blocks,
// and the problem reaches standard error once, not per line; a caller is told what kind of
// refusal it is.
TEST_F(LogFile, LeavesAloneWhatIsNotItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
  const auto shared = root_.Path() / "shared";
  const auto victim = root_.Path() / "victim";
  struct Case {
    const char* name;
    std::string log_dir;  // below `shared`
    std::string log_file;
    std::function<void()> plant;
    ErrorCode code;
  };
  const Case cases[] = {
      {"a FIFO named as the log file", "", "vantrel.log",
       [&] {
         ::mkfifo((shared / "vantrel.log").c_str(), 0666);
         GiveAway((shared / "vantrel.log"));
       },
       ErrorCode::AccessDenied},
      {"another user's file named as the log file", "", "vantrel.log",
       [&] {
         std::ofstream(shared / "vantrel.log") << "precious";
         GiveAway((shared / "vantrel.log"));
       },
       ErrorCode::AccessDenied},
      {"a second link to another file", "", "vantrel.log",
       [&] { std::filesystem::create_hard_link(victim, shared / "vantrel.log"); },
       ErrorCode::AccessDenied},
      {"a link to a private folder inside another user's folder", "evil/logs", "vantrel.log",
       [&] {
         std::filesystem::create_directory(shared / "evil");
         ::chmod((shared / "evil").c_str(), 0777);
         std::filesystem::create_directory_symlink(root_.Path() / "private", shared / "evil/logs");
         GiveAway((shared / "evil/logs"));
         GiveAway((shared / "evil"));
       },
       ErrorCode::AccessDenied},
      {"another user's folder", "evil", "vantrel.log",
       [&] {
         std::filesystem::create_directory(shared / "evil");
         ::chmod((shared / "evil").c_str(), 0777);
         GiveAway((shared / "evil"));
       },
       ErrorCode::AccessDenied},
      {"a file name that climbs out", "", "../private/vantrel.log", [] {}, ErrorCode::InvalidInput},
      {"a file name with a folder", "", "sub/vantrel.log",
       [&] { std::filesystem::create_directory(shared / "sub"); }, ErrorCode::InvalidInput},
      {"a file name of two dots", "", "..", [] {}, ErrorCode::InvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(shared);
    std::filesystem::remove_all(root_.Path() / "private");
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    std::filesystem::create_directory(root_.Path() / "private");
    ::chmod((root_.Path() / "private").c_str(), 0700);
    std::ofstream(victim, std::ios::trunc) << "precious";
    c.plant();
    // A reader on the FIFO would receive whatever the service wrote to it.
    const platform::UniqueFd reader(
        ::open((shared / "vantrel.log").c_str(), O_RDONLY | O_NONBLOCK));

    TVantrelService service;  // a fresh one: each has told of no problem yet
    service.Config.LogLevel = 1;
    service.Config.LogDir = (shared / c.log_dir).string() + "/";
    service.Config.LogFile = c.log_file;
    ::testing::internal::CaptureStderr();
    service.WriteLog("Service starting", MessageLevel::Lifecycle);
    service.WriteLog("Service stopping", MessageLevel::Lifecycle);
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::AppendToLog(service.Config.LogDir, service.Config.LogFile,
                                    "Service stopping\r\n", 0)
                  .code,
              c.code);

    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_empty(root_.Path() / "private"));
    if (std::filesystem::is_regular_file(shared / "vantrel.log")) {
      EXPECT_EQ(ReadFile(shared / "vantrel.log").find("Service"), std::string::npos);
    }
    if (reader.Valid() && std::filesystem::is_fifo(shared / "vantrel.log")) {
      char byte = 0;
      EXPECT_LE(::read(reader.Get(), &byte, 1), 0) << "the FIFO's reader got the log";
    }
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
    EXPECT_EQ(reported.rfind("vantrel: log file ", 0), 0u) << reported;
  }
}

TEST_F(LogFile, RotationNeverReplacesAnotherUsersBackup) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file needs root";
  TVantrelService& service = Service(1, 1);
  std::filesystem::create_directories(Folder());
  ::chmod(Folder().c_str(), 01777);
  const std::string backup = Log().string() + ".bak";
  std::ofstream(backup) << "theirs";
  GiveAway(backup);
  ::testing::internal::CaptureStderr();
  service.WriteLog(std::string(2000, 'x'), MessageLevel::Lifecycle);
  service.WriteLog("next", MessageLevel::Lifecycle);
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(backup), "theirs");
  EXPECT_EQ(LogMessages(Log()).size(), 2u) << "the log stays where it is";
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
}

// Under systemd standard error is the journal's stream, named by JOURNAL_STREAM: every line
// the level lets through goes there, with or without a log file, each of its lines led by its
// priority. A standard error that is some other file gets nothing.
TEST_F(LogFile, UnderSystemdEveryLineReachesTheJournalWithItsPriority) {
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "standard error is the journal" : "standard error is another file");
    TVantrelService service;
    service.Config.LogLevel = 4;
    ::testing::internal::CaptureStderr();
    struct stat captured {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &captured), 0);
    const std::string stream =
        std::to_string(captured.st_dev) + ":" + std::to_string(captured.st_ino + (journal ? 0 : 1));
    ::setenv("JOURNAL_STREAM", stream.c_str(), 1);
    service.WriteLog("Service starting", MessageLevel::Lifecycle);
    service.WriteLog("Forcing update to dynamic DNS service", MessageLevel::Event);
    service.WriteLog("  Update successful", MessageLevel::Detail);
    service.WriteLog("  Check URL", MessageLevel::CheckUrl);
    service.WriteLog("  Result: bad\nauth", MessageLevel::Detail, LogKind::Failure);
    ::unsetenv("JOURNAL_STREAM");
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reported, journal ? "<5>Service starting\n"
                                  "<6>Forcing update to dynamic DNS service\n"
                                  "<7>  Update successful\n"
                                  "<3>  Result: bad\n"
                                  "<3>auth\n"
                                : "");
  }
}

}  // namespace
}  // namespace vantrel
