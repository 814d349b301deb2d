#include "platform/system/paths.h"

namespace vantrel::platform {

const char kFolderSeparator = '\\';

std::filesystem::path SettingsFilePath() {
  // Under a root the key is one of its own, named after the root's folder, so that tests
  // running side by side never share values and the real key is never touched.
  const char* root = RootFolder();
  if (root == nullptr) return L"HKEY_LOCAL_MACHINE\\Software\\Vantrel";
  return std::filesystem::path(L"HKEY_LOCAL_MACHINE\\Software\\Vantrel Tests") /
         std::filesystem::path(root).filename();
}

std::filesystem::path FallbackTempPath() { return L"C:\\Windows\\Temp"; }

}  // namespace vantrel::platform
