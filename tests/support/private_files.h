#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test {

// Runs `work` on a thread in a mount namespace of its own, where each system file of
// `files` (a path such as "/etc/hosts", and its text) is covered by a private copy; the
// machine's own files stay as they are. Returns what `work` gave, or why the namespace could
// not be made (starting with "skip: "). Linux only.
std::string WithPrivateFiles(const std::vector<std::pair<std::string, std::string>>& files,
                             const std::function<std::string()>& work);

}  // namespace vantrel::test
