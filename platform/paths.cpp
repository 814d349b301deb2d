#include "platform/paths.h"

#include <cstdlib>

namespace vantrel::platform {

namespace {

// What differs between the systems; everything else about paths is the same on both.
#ifdef _WIN32
constexpr char kSeparator = '\\';
constexpr const wchar_t* kSettingsKey = L"HKEY_LOCAL_MACHINE\\Software\\Vantrel";
constexpr const wchar_t* kRootSettingsKeys = L"HKEY_LOCAL_MACHINE\\Software\\Vantrel Tests";
constexpr const wchar_t* kFallbackTemp = L"C:\\Windows\\Temp";
#else
constexpr char kSeparator = '/';
constexpr const char* kFallbackTemp = "/tmp";
#endif

const char* Root() {
  const char* root = std::getenv("VANTREL_ROOT");
  return root != nullptr && *root != '\0' ? root : nullptr;
}

}  // namespace

const char kFolderSeparator = kSeparator;

std::filesystem::path SystemPath(std::string_view absolute) {
  const char* root = Root();
  if (root == nullptr) return std::filesystem::path(absolute);
  return std::filesystem::path(root) / std::filesystem::path(absolute).relative_path();
}

std::filesystem::path SettingsFilePath() {
#ifdef _WIN32
  // Under a root the key is one of its own, named after the root's folder, so that tests
  // running side by side never share values and the real key is never touched.
  const char* root = Root();
  if (root == nullptr) return std::filesystem::path(kSettingsKey);
  return std::filesystem::path(kRootSettingsKeys) / std::filesystem::path(root).filename();
#else
  return SystemPath("/etc/vantrel/settings.json");
#endif
}

std::filesystem::path TempPath() {
  if (Root() != nullptr) return SystemPath("/tmp");
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path(kFallbackTemp) : temp;
}

}  // namespace vantrel::platform
