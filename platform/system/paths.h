#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel::platform {

// Between the folders of a path as the system writes it: '/' on Linux, '\\' on Windows.
extern const char kFolderSeparator;

// The system path `absolute` ("/etc/vantrel", ...), taken below $VANTREL_ROOT when that
// variable is set, as if it were "/". Tests, demos and packaging use it; nothing else does.
std::filesystem::path SystemPath(std::string_view absolute);

// Where the settings store lives: /etc/vantrel/settings.json, or on Windows the registry key
// HKEY_LOCAL_MACHINE\Software\Vantrel (a key of its own below "Vantrel Tests" under a root).
std::filesystem::path SettingsFilePath();

// The temporary path of this process: $VANTREL_ROOT/tmp under a root, else the system's.
std::filesystem::path TempPath();

// $VANTREL_ROOT, or null when it is not set or empty.
const char* RootFolder();
// The temporary path when the system's query fails.
std::filesystem::path FallbackTempPath();

}  // namespace vantrel::platform
