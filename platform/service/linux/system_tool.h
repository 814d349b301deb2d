#pragma once

#include <string>
#include <vector>

namespace vantrel::platform {

// Runs the system program at the absolute `path` with `arguments` and waits for it: no shell,
// no search of PATH, its output where ours goes. Returns what went wrong, in words; empty
// when it ended with status 0.
std::string RunSystemTool(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace vantrel::platform
