#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::platform {

// One member of the settings file. A JSON string is a string value, a JSON integer in signed
// 32-bit range an integer value; anything else is a value of another type.
struct StoredValue {
  enum class Kind { String, Integer, Other };
  Kind kind = Kind::Other;
  std::string text;         // Kind::String, UTF-8
  std::int32_t number = 0;  // Kind::Integer

  static StoredValue String(std::string value) { return {Kind::String, std::move(value), 0}; }
  static StoredValue Integer(std::int32_t value) { return {Kind::Integer, {}, value}; }
};

// Orders value names as the system's store compares them: the registry ignores the letter
// case of a value's name, a JSON member's name keeps it.
struct ValueNameLess {
  using is_transparent = void;
  bool operator()(std::string_view left, std::string_view right) const noexcept;
};

using StoredValues = std::map<std::string, StoredValue, ValueNameLess>;

class SettingsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest settings file read: the nineteen values take a few kilobytes.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

// The store's lock, held by one writer at a time from its read to its write, so that no
// other writer's change lands in between and is lost: an exclusive flock on the settings
// file's folder on Linux, a named mutex on Windows. Throws SettingsFileError when it cannot be
// taken.
class SettingsLock {
 public:
  explicit SettingsLock(const std::filesystem::path& file);
  SettingsLock(SettingsLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  SettingsLock& operator=(SettingsLock&&) = delete;
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
  ~SettingsLock();

  // The system's descriptor or handle: on Linux the locked folder's.
  std::intptr_t Handle() const { return handle_; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;  // the system's descriptor or handle
};

// True when the store `file` names is there (nothing is created).
bool SettingsFileExists(const std::filesystem::path& file);

// Makes the folder (0700) and the file ("{}", 0600) when they are missing; the file belongs
// to the folder's owner, as after every write. Windows: makes the key when it is missing, and
// gives it (also when it was there) full control for SYSTEM and Administrators alone,
// inheriting nothing.
void EnsureSettingsFile(const std::filesystem::path& file);

// Every member of the file. Throws SettingsFileError when the file cannot be read, is not a
// regular file of at most kMaxSettingsFileBytes (it is opened without blocking, so a FIFO or
// a device in its place is refused at once), is not JSON, or its top level is not an object.
StoredValues ReadSettingsFile(const std::filesystem::path& file);

// Sets the members in `changes` (strings and integers only) and keeps every other member as
// it is. The caller holds the store's lock (`held`). It reads the file afresh, writes the
// result to a temporary file beside it (".settings.json.tmp-XXXXXX", a name no administrator
// would give a copy), flushes it and renames it over the old one, so that readers never see a
// torn file. The new file belongs to the folder's owner, whoever writes it: the service's
// account, when root's tools save. A file that cannot be read as an object is never overwritten:
// that throws SettingsFileError.
void UpdateSettingsFile(const std::filesystem::path& file, const StoredValues& changes,
                        const SettingsLock& held);
// The same for a writer that read nothing before: the lock is taken for the write alone.
inline void UpdateSettingsFile(const std::filesystem::path& file, const StoredValues& changes) {
  UpdateSettingsFile(file, changes, SettingsLock(file));
}

}  // namespace vantrel::platform
