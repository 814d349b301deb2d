#include "platform/log/log_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <utility>

#include "platform/system/error_text.h"
#include "platform/system/linux/unique_fd.h"
#include "platform/system/paths.h"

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

// The users whose folders and log files are trusted: the writer itself, and for a reader such
// as root's vantrelctl also the service's account, which owns the settings folder.
struct Owners {
  uid_t self = ::geteuid();
  uid_t service = ::geteuid();

  bool operator()(uid_t user) const { return user == self || user == service; }
};

Owners WriterOwners() { return {}; }

Owners ReaderOwners() {
  Owners owners;
  struct stat settings {};
  if (::stat(SettingsFilePath().parent_path().c_str(), &settings) == 0) {
    owners.service = settings.st_uid;
  }
  return owners;
}

// A folder another user can change: what lies below it may have been planted.
bool OthersCanChange(const struct stat& folder, const Owners& owners) {
  return (folder.st_mode & S_IWOTH) != 0 || (!owners(folder.st_uid) && folder.st_uid != 0);
}

enum class Missing { Create, Refuse };

// A folder or file the guards refuse: a link, another user's, or not what it should be.
Error Refused(std::string text) { return {ErrorCode::AccessDenied, std::move(text)}; }

// Opens `folder` one component at a time, creating missing ones (0700) when asked. Links are
// followed only above the first folder others can change; below it, a link or a folder of
// another user ends the walk (AccessDenied). Returns why the folder cannot be used; none on
// success.
Error OpenFolder(const std::filesystem::path& folder, Missing missing, const Owners& owners,
                 UniqueFd& opened) {
  std::filesystem::path walked = folder.is_absolute() ? "/" : ".";
  UniqueFd current(::open(walked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!current.Valid() || ::fstat(current.Get(), &info) != 0) {
    return ErrnoError(walked.string() + ": ", errno);
  }
  bool guarded = OthersCanChange(info, owners);
  for (const auto& part : folder.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    walked /= part;
    if (guarded && name == "..") {
      return Refused(walked.string() + ": climbs out of a shared folder");
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (guarded ? O_NOFOLLOW : 0);
    UniqueFd next(::openat(current.Get(), name.c_str(), flags));
    if (!next.Valid() && errno == ENOENT && missing == Missing::Create) {
      // Made by someone else in the meantime is fine: the checks below decide.
      if (::mkdirat(current.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        return ErrnoError(walked.string() + ": cannot be made: ", errno);
      }
      next.Reset(::openat(current.Get(), name.c_str(), flags));
    }
    if (!next.Valid()) {
      if (guarded && (errno == ELOOP || errno == ENOTDIR)) {
        return Refused(walked.string() + ": a link or not a folder, inside a shared folder");
      }
      return ErrnoError(walked.string() + ": ", errno);
    }
    if (::fstat(next.Get(), &info) != 0) return ErrnoError(walked.string() + ": ", errno);
    if (guarded && !owners(info.st_uid)) {
      return Refused(walked.string() + ": belongs to another user, inside a shared folder");
    }
    guarded = guarded || OthersCanChange(info, owners);
    current = std::move(next);
  }
  opened = std::move(current);
  return {};
}

// The file name `file` when it is a plain name; else why not (InvalidInput), with `name` empty.
Error CheckedName(std::string_view file, std::string& name) {
  name = file;
  if (name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    Error refused{ErrorCode::InvalidInput,
                  "the log file name \"" + name + "\" is not a plain file name"};
    name.clear();
    return refused;
  }
  return {};
}

// Why the log file `name` could not be opened, errno `error` said.
Error NotOpened(const std::string& name, int error) {
  if (error == ELOOP) return Refused(name + ": is a link");
  return ErrnoError(name + ": ", error);
}

// Why the opened log file `name` must not be used; none when it is our own plain file.
Error RefusedFile(const std::string& name, const struct stat& file, const Owners& owners) {
  if (!S_ISREG(file.st_mode)) return Refused(name + ": not a regular file");
  if (!owners(file.st_uid)) return Refused(name + ": belongs to another user");
  if (file.st_nlink != 1) return Refused(name + ": has more than one link");
  return {};
}

// Moves the log aside as the only backup. An old backup is removed only when it is ours
// (a file or a link; removing a link leaves its target alone), and the rename never replaces
// a file, so whatever appears under the backup name meanwhile stays untouched.
Error Rotate(int folder, const std::string& name) {
  const std::string backup = name + ".bak";
  struct stat old {};
  if (::fstatat(folder, backup.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (old.st_uid != ::geteuid() || S_ISDIR(old.st_mode)) {
      return Refused(backup + ": not this user's file; the log is not rotated");
    }
    ::unlinkat(folder, backup.c_str(), 0);
  }
  if (::renameat2(folder, name.c_str(), folder, backup.c_str(), RENAME_NOREPLACE) != 0) {
    return ErrnoError(backup + ": the log cannot be rotated: ", errno);
  }
  return {};
}

}  // namespace

Error AppendToLog(std::string_view folder, std::string_view file, std::string_view text,
                  std::int64_t rotate_above) {
  std::string name;
  if (Error refused = CheckedName(file, name)) return refused;
  UniqueFd dir;
  if (Error refused =
          OpenFolder(std::filesystem::path(folder), Missing::Create, WriterOwners(), dir)) {
    return refused;
  }
  // Without O_NONBLOCK a FIFO would hold the service until someone reads it.
  UniqueFd log(::openat(
      dir.Get(), name.c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!log.Valid()) return NotOpened(name, errno);
  struct stat opened {};
  if (::fstat(log.Get(), &opened) != 0) return ErrnoError(name + ": ", errno);
  if (Error refused = RefusedFile(name, opened, WriterOwners())) return refused;
  if (::write(log.Get(), text.data(), text.size()) < 0) {
    return ErrnoError(name + ": cannot write: ", errno);
  }
  struct stat written {};
  if (::fstat(log.Get(), &written) != 0) return ErrnoError(name + ": ", errno);
  log.Reset();
  if (rotate_above > 0 && written.st_size > rotate_above) return Rotate(dir.Get(), name);
  return {};
}

LogTail ReadLogTail(std::string_view folder, std::string_view file, std::size_t max_bytes) {
  std::string name;
  if (Error refused = CheckedName(file, name)) return {{}, std::move(refused)};
  const Owners owners = ReaderOwners();
  UniqueFd dir;
  if (Error refused = OpenFolder(std::filesystem::path(folder), Missing::Refuse, owners, dir)) {
    return {{}, std::move(refused)};
  }
  UniqueFd log(
      ::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!log.Valid()) return {{}, NotOpened(name, errno)};
  struct stat opened {};
  if (::fstat(log.Get(), &opened) != 0) return {{}, ErrnoError(name + ": ", errno)};
  if (Error refused = RefusedFile(name, opened, owners)) return {{}, std::move(refused)};
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  const std::uint64_t start = size > max_bytes ? size - max_bytes : 0;
  std::string text(static_cast<std::size_t>(size - start), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::pread(log.Get(), text.data() + done, text.size() - done,
                                static_cast<off_t>(start + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {{}, ErrnoError(name + ": cannot read: ", errno)};
    if (got == 0) break;  // cut short meanwhile
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  // A line cut by the start is not shown.
  if (start > 0) {
    const std::size_t line_end = text.find('\n');
    text.erase(0, line_end == std::string::npos ? text.size() : line_end + 1);
  }
  return {std::move(text), {}};
}

}  // namespace vantrel::platform
