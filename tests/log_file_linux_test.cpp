// The log folder's protection with Linux modes and links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/log_file_fixture.h"
#include "tests/support/temp_root.h"

namespace vantrel {
namespace {

using test::ReadFile;

TEST_F(LogFile, FolderIsPrivate) {
  Service(1).WriteLog("Service starting", 1);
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
  service.WriteLog("Service starting", 1);
  EXPECT_EQ(ReadFile(target), "precious");

  // A planted backup link is replaced by the rotation, not written through.
  std::filesystem::remove(Log());
  std::filesystem::create_symlink(target, Log().string() + ".bak");
  service.WriteLog(std::string(2000, 'x'), 1);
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
  service.LogDir = (shared / "Vantrel").string() + "/";
  service.WriteLog("Service starting", 1);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
}  // namespace vantrel
