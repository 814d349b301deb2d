#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/unique_fd.h"

namespace vantrel::platform {

std::string LocalTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

namespace {

// Creates `path` and its missing parents, each 0700. Failures show later, when the file
// cannot be opened.
void CreateFolders(const std::filesystem::path& path) {
  std::filesystem::path partial;
  for (const auto& part : path) {
    partial /= part;
    ::mkdir(partial.c_str(), 0700);
  }
}

// A folder in a world-writable parent that is a link or belongs to someone else could have
// been planted by another user to redirect our writes.
bool SafeFolder(const std::filesystem::path& folder) {
  struct stat parent {};
  const std::filesystem::path parent_path = folder.parent_path();
  if (::stat(parent_path.empty() ? "." : parent_path.c_str(), &parent) != 0) return false;
  if ((parent.st_mode & S_IWOTH) == 0) return true;
  struct stat self {};
  if (::lstat(folder.c_str(), &self) != 0) return false;
  return S_ISDIR(self.st_mode) && self.st_uid == ::geteuid();
}

}  // namespace

void AppendToLog(std::string_view folder, std::string_view file, std::string_view text,
                 std::int64_t rotate_above) {
  std::filesystem::path folder_path(folder);
  // "/var/log/x/" names the folder "/var/log/x".
  if (!folder_path.has_filename() && folder_path.has_relative_path()) {
    folder_path = folder_path.parent_path();
  }
  std::error_code error;
  if (!std::filesystem::is_directory(folder_path, error)) CreateFolders(folder_path);
  if (!SafeFolder(folder_path)) return;

  UniqueFd dir(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return;
  const std::string name(file);
  UniqueFd log(::openat(dir.Get(), name.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!log.Valid()) return;
  if (::write(log.Get(), text.data(), text.size()) < 0) return;
  struct stat written {};
  if (::fstat(log.Get(), &written) != 0) return;
  log.Reset();

  if (rotate_above > 0 && written.st_size > rotate_above) {
    const std::string backup = name + ".bak";
    ::unlinkat(dir.Get(), backup.c_str(), 0);
    ::renameat(dir.Get(), name.c_str(), dir.Get(), backup.c_str());
  }
}

}  // namespace vantrel::platform
