#include "tests/support/private_files.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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
  int result[2];
  if (::pipe(result) != 0) return "skip: no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(result[0]);
    bool made = ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    for (std::size_t i = 0; made && i < files.size(); ++i) {
      made = ::mount(copies[i].c_str(), files[i].first.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    const std::string said =
        made ? work() : "skip: cannot make a mount namespace with private files (needs root)";
    if (::write(result[1], said.data(), said.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(result[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = ::read(result[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  ::close(result[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

}  // namespace vantrel::test
