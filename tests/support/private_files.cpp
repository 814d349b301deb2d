#include "tests/support/private_files.h"

#include <sched.h>
#include <sys/mount.h>

#include <fstream>
#include <thread>

#include "tests/support/temp_root.h"

namespace vantrel::test {

std::string WithPrivateFiles(const std::vector<std::pair<std::string, std::string>>& files,
                             const std::function<std::string()>& work) {
  const TempRoot root;
  std::vector<std::string> copies;
  for (const auto& [target, text] : files) {
    copies.push_back((root.Path() / ("private-" + std::to_string(copies.size()))).string());
    std::ofstream(copies.back()) << text;
  }
  // The namespace is one thread's, not a forked child's: a child of this multithreaded
  // process could inherit a lock another thread held at the fork, as the sanitizer's
  // allocator has, and hang. Threads `work` starts share the namespace.
  std::string said;
  std::thread([&] {
    bool made = ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    for (std::size_t i = 0; made && i < files.size(); ++i) {
      made = ::mount(copies[i].c_str(), files[i].first.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    said = made ? work() : "skip: cannot make a mount namespace with private files (needs root)";
  }).join();
  return said;
}

}  // namespace vantrel::test
