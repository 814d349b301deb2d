#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel::platform {

// The system path `absolute` ("/etc/vantrel", ...), taken below $VANTREL_ROOT when that
// variable is set, as if it were "/". Tests, demos and packaging use it; nothing else does.
std::filesystem::path SystemPath(std::string_view absolute);

// /etc/vantrel/settings.json, the settings store.
std::filesystem::path SettingsFilePath();

// The temporary path of this process: $VANTREL_ROOT/tmp under a root, else the system's.
std::filesystem::path TempPath();

}  // namespace vantrel::platform
