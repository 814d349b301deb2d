#include "platform/settings/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/settings/linux/folder_owner.h"
#include "platform/system/c_handle.h"
#include "platform/system/linux/unique_fd.h"

namespace vantrel::platform {

bool ValueNameLess::operator()(std::string_view left, std::string_view right) const noexcept {
  return left < right;
}

namespace {

using Json = nlohmann::json;

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what) {
  throw SettingsFileError("settings file " + file.string() + ": " + what);
}

[[noreturn]] void FailErrno(const std::filesystem::path& file, const std::string& what) {
  Fail(file, what + ": " + std::strerror(errno));
}

// What a file that is not a regular one is, for the refusal.
std::string KindOf(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  return "not a plain file";
}

// The file's content. Opened without blocking, so that a FIFO or a device in its place is
// refused at once instead of holding the program; at most kMaxSettingsFileBytes are read.
std::string ReadWhole(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) FailErrno(file, "cannot open");
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) FailErrno(file, "cannot open");
  if (!S_ISREG(info.st_mode)) Fail(file, "is " + KindOf(info) + ", not a regular file");
  const auto too_large = [&file](std::uint64_t size) {
    Fail(file, "is larger than " + std::to_string(kMaxSettingsFileBytes) + " bytes (" +
                   std::to_string(size) + " bytes)");
  };
  if (static_cast<std::uint64_t>(info.st_size) > kMaxSettingsFileBytes) {
    too_large(static_cast<std::uint64_t>(info.st_size));
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailErrno(file, "cannot read");
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // Grown since it was measured.
    if (content.size() > kMaxSettingsFileBytes) too_large(content.size());
  }
  return content;
}

// The store is flat; deeper nesting only serves to make the parser, the writer or the
// destructor recurse until the stack runs out.
constexpr int kMaxDepth = 32;

// Whether the arrays and objects of `text` nest deeper than kMaxDepth, brackets inside
// strings not counted. Checked before parsing, so nothing deeper is ever built.
bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

Json ParseObject(const std::filesystem::path& file) {
  const std::string text = ReadWhole(file);
  if (NestsTooDeep(text)) {
    Fail(file, "is not valid JSON (nested deeper than " + std::to_string(kMaxDepth) + " levels)");
  }
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::parse_error& error) {
    Fail(file, std::string("is not valid JSON (") + error.what() + ")");
  }
  if (!document.is_object()) Fail(file, "its top level is not a JSON object");
  return document;
}

StoredValue FromJson(const Json& value) {
  if (value.is_string()) return StoredValue::String(value.get<std::string>());
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return StoredValue::Integer(static_cast<std::int32_t>(number));
    }
  } else if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max()) {
      return StoredValue::Integer(static_cast<std::int32_t>(number));
    }
  }
  return {};
}

void WriteAll(const std::filesystem::path& file, int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) FailErrno(file, "cannot write");
    done += static_cast<std::size_t>(wrote);
  }
}

// A temporary file that is removed again unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const char* Path() const { return path_.c_str(); }
  void Renamed() { path_.clear(); }

 private:
  std::string path_;
};

// The temporary name ReplaceFile gives a new content of `file_name` before it takes its
// place, with the six characters mkostemp fills in last. A name no administrator would choose
// for a copy of the file, so that sweeping up never touches one.
std::string TemporaryPattern(std::string_view file_name) {
  return "." + std::string(file_name) + ".tmp-XXXXXX";
}

// Whether `name` is one that TemporaryPattern(`file_name`) gives.
bool IsTemporaryName(std::string_view name, std::string_view file_name) {
  const std::string pattern = TemporaryPattern(file_name);
  const std::string_view prefix = std::string_view(pattern).substr(0, pattern.size() - 6);
  if (name.size() != pattern.size() || !name.starts_with(prefix)) return false;
  return std::all_of(name.end() - 6, name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Removes the temporary files of writers that were killed before they could. Called under
// the folder lock: every live writer holds it while its temporary file exists, so any such
// file found now is stale.
void RemoveStaleTemporaries(const std::filesystem::path& file) {
  const std::string file_name = file.filename().string();
  const CHandle<DIR, ::closedir> folder(::opendir(file.parent_path().c_str()));
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder.get())) {
    if (IsTemporaryName(entry->d_name, file_name)) {
      ::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
    }
  }
}

// The file `fd` made in `folder` belongs to the folder's owner, whoever saves it: the service's
// account, when root's tools save.
void GiveToOwner(const std::filesystem::path& file, int fd, int folder) {
  if (const int error = GiveToFolderOwner(fd, folder); error != 0) {
    errno = error;
    FailErrno(file, "cannot give it to the owner of its folder");
  }
}

// Writes `data` to a temporary file beside `file` in the open `folder`, flushes it and renames
// it over `file`, so that the file holds either the old or the new content, never part of one.
void ReplaceFile(const std::filesystem::path& file, int folder, const std::string& data) {
  std::string pattern = (file.parent_path() / TemporaryPattern(file.filename().string())).string();
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.Valid()) FailErrno(file, "cannot create a temporary file");
  TemporaryName temp(pattern);
  if (::fchmod(fd.Get(), 0600) != 0) FailErrno(file, "cannot set the mode of a temporary file");
  GiveToOwner(file, fd.Get(), folder);
  WriteAll(file, fd.Get(), data);
  if (::fsync(fd.Get()) != 0) FailErrno(file, "cannot flush");
  fd.Reset();
  if (::rename(temp.Path(), file.c_str()) != 0) FailErrno(file, "cannot replace");
  temp.Renamed();
  // The folder is not synced: after a power cut the rename may be undone, which leaves the
  // old file whole, and every write (the service's CurrIP on each update) costs less.
}

}  // namespace

SettingsLock::SettingsLock(const std::filesystem::path& file)
    : handle_(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  // The file itself is replaced by rename on every write, so the lock cannot live on it.
  if (handle_ < 0) FailErrno(file, "cannot open its folder");
  while (::flock(static_cast<int>(handle_), LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int error = errno;
      ::close(static_cast<int>(handle_));
      errno = error;
      FailErrno(file, "cannot lock its folder");
    }
  }
}

SettingsLock::~SettingsLock() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
}

bool SettingsFileExists(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::exists(file, error);
}

void EnsureSettingsFile(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      FailErrno(file, "cannot create its folder");
    }
  }
  if (::access(file.c_str(), F_OK) == 0) return;
  const SettingsLock lock(file);
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) {
    if (errno == EEXIST) return;
    FailErrno(file, "cannot create");
  }
  GiveToOwner(file, fd.Get(), static_cast<int>(lock.Handle()));
  WriteAll(file, fd.Get(), "{}\n");
  if (::fsync(fd.Get()) != 0) FailErrno(file, "cannot flush");
}

StoredValues ReadSettingsFile(const std::filesystem::path& file) {
  const Json document = ParseObject(file);
  StoredValues values;
  for (const auto& [name, value] : document.items()) values.emplace(name, FromJson(value));
  return values;
}

void UpdateSettingsFile(const std::filesystem::path& file, const StoredValues& changes,
                        const SettingsLock& held) {
  RemoveStaleTemporaries(file);
  Json document = ParseObject(file);
  for (const auto& [name, value] : changes) {
    switch (value.kind) {
      case StoredValue::Kind::String:
        document[name] = value.text;
        break;
      case StoredValue::Kind::Integer:
        document[name] = value.number;
        break;
      case StoredValue::Kind::Other:
        Fail(file, "cannot store value " + name + " of no known type");
    }
  }
  std::string text;
  try {
    text = document.dump(2) + "\n";
  } catch (const Json::type_error& error) {
    Fail(file, std::string("cannot store a value that is not UTF-8 text (") + error.what() + ")");
  }
  ReplaceFile(file, static_cast<int>(held.Handle()), text);
}

}  // namespace vantrel::platform
