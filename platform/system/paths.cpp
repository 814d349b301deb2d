#include "platform/system/paths.h"

#include <cstdlib>

namespace vantrel::platform {

const char* RootFolder() {
  const char* root = std::getenv("VANTREL_ROOT");
  return root != nullptr && *root != '\0' ? root : nullptr;
}

std::filesystem::path SystemPath(std::string_view absolute) {
  const char* root = RootFolder();
  if (root == nullptr) return std::filesystem::path(absolute);
  return std::filesystem::path(root) / std::filesystem::path(absolute).relative_path();
}

std::filesystem::path TempPath() {
  if (RootFolder() != nullptr) return SystemPath("/tmp");
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  return error ? FallbackTempPath() : temp;
}

}  // namespace vantrel::platform
