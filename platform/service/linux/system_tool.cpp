#include "platform/service/linux/system_tool.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/system/error_text.h"

extern char** environ;

namespace vantrel::platform {

Error RunSystemTool(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (const int error = ::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ);
      error != 0) {
    return ErrnoError("cannot run " + path + ": ", error);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {ErrorCode::System, path + ": " + ErrnoText(errno)};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) {
    return {ErrorCode::System, path + " ended with status " + std::to_string(WEXITSTATUS(status))};
  }
  return {ErrorCode::System, path + " ended by signal " + std::to_string(WTERMSIG(status))};
}

}  // namespace vantrel::platform
