#include "platform/system/paths.h"

namespace vantrel::platform {

const char kFolderSeparator = '/';

std::filesystem::path SettingsFilePath() { return SystemPath("/etc/vantrel/settings.json"); }

std::filesystem::path FallbackTempPath() { return "/tmp"; }

}  // namespace vantrel::platform
