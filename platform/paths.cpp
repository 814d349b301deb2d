#include "platform/paths.h"

#include <cstdlib>

namespace vantrel::platform {

namespace {

const char* Root() {
  const char* root = std::getenv("VANTREL_ROOT");
  return root != nullptr && *root != '\0' ? root : nullptr;
}

}  // namespace

std::filesystem::path SystemPath(std::string_view absolute) {
  const char* root = Root();
  if (root == nullptr) return std::filesystem::path(absolute);
  return std::filesystem::path(root) / std::filesystem::path(absolute).relative_path();
}

std::filesystem::path SettingsFilePath() { return SystemPath("/etc/vantrel/settings.json"); }

std::filesystem::path TempPath() {
  if (Root() != nullptr) return SystemPath("/tmp");
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temp;
}

}  // namespace vantrel::platform
