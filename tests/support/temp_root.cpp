#include "tests/support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace vantrel::test {

TempRoot::TempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::create_directories(path_ / "tmp");
  ::setenv("VANTREL_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  ::unsetenv("VANTREL_ROOT");
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::filesystem::path TempRoot::SettingsFile() const { return path_ / "etc/vantrel/settings.json"; }

void TempRoot::WriteSettings(const std::string& json) const {
  std::filesystem::create_directories(SettingsFile().parent_path());
  std::ofstream(SettingsFile(), std::ios::trunc) << json;
}

std::string TempRoot::ReadSettings() const { return ReadFile(SettingsFile()); }

}  // namespace vantrel::test
