#pragma once

// The fixture of the log file tests of both systems.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/system/paths.h"
#include "service/vantrel_service.h"
#include "tests/support/temp_root.h"

namespace vantrel {

// A service whose log goes to a folder below a temporary root.
class LogFile : public ::testing::Test {
 protected:
  std::filesystem::path Folder() const { return root_.Path() / "logs/a/b"; }
  std::filesystem::path Log() const { return Folder() / "vantrel.log"; }
  TVantrelService& Service(std::int32_t level, std::int32_t size_kb = 0) {
    service_.Config.LogDir = Folder().string() + platform::kFolderSeparator;
    service_.Config.LogFile = "vantrel.log";
    service_.Config.LogLevel = level;
    service_.Config.LogSize = size_kb;
    return service_;
  }

  test::TempRoot root_;
  TVantrelService service_;
};

}  // namespace vantrel
