#pragma once

#include <string>
#include <vector>

#include "common/error.h"

namespace vantrel::platform {

// Runs the system program at the absolute `path` with `arguments` and waits for it: no shell,
// no search of PATH, its output where ours goes. Returns none when it ended with status 0;
// else what went wrong: NotFound or AccessDenied when it could not be started for that
// reason, System when it failed otherwise or ended with another status.
[[nodiscard]] Error RunSystemTool(const std::string& path,
                                  const std::vector<std::string>& arguments);

}  // namespace vantrel::platform
