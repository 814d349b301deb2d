#pragma once

// The service's tests share this: a service built in a fresh root, from settings written
// there first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "service/vantrel_service.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace vantrel::test {

// `settings` (a JSON object) become the store of a fresh root, below which the temporary path
// and the default log folder lie too; the service is then built from them, as a start builds
// it.
class ServiceInFreshRoot : public ::testing::Test {
 protected:
  explicit ServiceInFreshRoot(const std::string& settings) {
    root_.WriteSettings(settings);
    service_.emplace();
  }

  TVantrelService& Service() { return *service_; }
  // The messages in the service's log file; TakeLog removes the file, so that its next call
  // sees only what was logged since.
  std::vector<std::string> Log() const { return LogMessages(LogFilePath()); }
  std::vector<std::string> TakeLog() { return TakeLogMessages(LogFilePath()); }

  TempRoot root_;
  std::optional<TVantrelService> service_;

 private:
  std::string LogFilePath() const { return service_->Config.LogDir + service_->Config.LogFile; }
};

}  // namespace vantrel::test
