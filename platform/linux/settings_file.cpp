#include "platform/settings_file.h"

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

#include "platform/c_handle.h"
#include "platform/linux/unique_fd.h"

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

// An exclusive lock on the folder of the settings file. The file itself is replaced by
// rename on every write, so the lock cannot live on the file.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& file)
      : fd_(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!fd_.Valid()) FailErrno(file, "cannot open its folder");
    while (::flock(fd_.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) FailErrno(file, "cannot lock its folder");
    }
  }

 private:
  UniqueFd fd_;
};

std::string ReadWhole(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) FailErrno(file, "cannot open");
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailErrno(file, "cannot read");
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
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

// Whether `name` is one of the temporary names ReplaceFile makes for `file`: the file's name,
// a dot and the six characters mkostemp fills in.
bool IsTemporaryName(std::string_view name, std::string_view file_name) {
  if (name.size() != file_name.size() + 7 || !name.starts_with(file_name) ||
      name[file_name.size()] != '.') {
    return false;
  }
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

// Writes `data` to a temporary file beside `file`, flushes it and renames it over `file`, so
// that the file holds either the old or the new content, never part of one.
void ReplaceFile(const std::filesystem::path& file, const std::string& data) {
  std::string pattern = file.string() + ".XXXXXX";
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.Valid()) FailErrno(file, "cannot create a temporary file");
  TemporaryName temp(pattern);
  if (::fchmod(fd.Get(), 0600) != 0) FailErrno(file, "cannot set the mode of a temporary file");
  WriteAll(file, fd.Get(), data);
  if (::fsync(fd.Get()) != 0) FailErrno(file, "cannot flush");
  fd.Reset();
  if (::rename(temp.Path(), file.c_str()) != 0) FailErrno(file, "cannot replace");
  temp.Renamed();
  // The folder is not synced: after a power cut the rename may be undone, which leaves the
  // old file whole, and every write (the service's CurrIP on each update) costs less.
}

}  // namespace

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
  FolderLock lock(file);
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) {
    if (errno == EEXIST) return;
    FailErrno(file, "cannot create");
  }
  WriteAll(file, fd.Get(), "{}\n");
  if (::fsync(fd.Get()) != 0) FailErrno(file, "cannot flush");
}

StoredValues ReadSettingsFile(const std::filesystem::path& file) {
  const Json document = ParseObject(file);
  StoredValues values;
  for (const auto& [name, value] : document.items()) values.emplace(name, FromJson(value));
  return values;
}

void UpdateSettingsFile(const std::filesystem::path& file, const StoredValues& changes) {
  FolderLock lock(file);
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
  ReplaceFile(file, text);
}

}  // namespace vantrel::platform
