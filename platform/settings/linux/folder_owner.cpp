#include "platform/settings/linux/folder_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system/c_handle.h"
#include "platform/system/error_text.h"
#include "platform/system/linux/unique_fd.h"

namespace vantrel::platform {

int GiveToFolderOwner(int fd, int folder) {
  struct stat file_info {};
  struct stat folder_info {};
  if (::fstat(fd, &file_info) != 0 || ::fstat(folder, &folder_info) != 0) return errno;
  if (file_info.st_uid == folder_info.st_uid && file_info.st_gid == folder_info.st_gid) return 0;
  return ::fchown(fd, folder_info.st_uid, folder_info.st_gid) == 0 ? 0 : errno;
}

Error AdoptRootFiles(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.Valid()) return errno == ENOENT ? Error{} : ErrnoError(folder.string() + ": ", errno);
  struct stat dir_info {};
  if (::fstat(dir.Get(), &dir_info) != 0) return ErrnoError(folder.string() + ": ", errno);
  if (dir_info.st_uid == 0) return {};
  // fdopendir takes a descriptor of its own, so that `dir` stays for the openat calls.
  UniqueFd listed(::fcntl(dir.Get(), F_DUPFD_CLOEXEC, 0));
  const CHandle<DIR, ::closedir> entries(listed.Valid() ? ::fdopendir(listed.Get()) : nullptr);
  if (!entries) return ErrnoError(folder.string() + ": ", errno);
  listed.Release();
  Error failures;
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Links, devices and FIFOs are no files of ours to give; the check is repeated on what
    // was opened, in case the name was swapped in between.
    struct stat info {};
    if (::fstatat(dir.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    UniqueFd file(::openat(dir.Get(), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink != 1 || info.st_uid != 0) {
      continue;
    }
    if (const int error = GiveToFolderOwner(file.Get(), dir.Get()); error != 0) {
      if (!failures) failures.code = ErrnoCode(error);
      failures.message += (failures.message.empty() ? "" : "; ") + (folder / name).string() + ": " +
                          ErrnoText(error);
    }
  }
  return failures;
}

}  // namespace vantrel::platform
