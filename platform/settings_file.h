#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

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

using StoredValues = std::map<std::string, StoredValue, std::less<>>;

class SettingsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the store `file` names is there (nothing is created).
bool SettingsFileExists(const std::filesystem::path& file);

// Makes the folder (0700) and the file ("{}", 0600) when they are missing. The file belongs
// to the folder's owner, as after every write.
void EnsureSettingsFile(const std::filesystem::path& file);

// Every member of the file. Throws SettingsFileError when the file cannot be read, is not
// JSON, or its top level is not an object.
StoredValues ReadSettingsFile(const std::filesystem::path& file);

// Sets the members in `changes` (strings and integers only) and keeps every other member as
// it is. Under an exclusive lock on the folder it reads the file afresh, writes the result to
// a temporary file, flushes it and renames it over the old one, so that concurrent writers
// lose nothing and readers never see a torn file. The new file belongs to the folder's owner,
// whoever writes it: the service's account, when root's tools save. A file that cannot be
// read as an object is never overwritten: that throws SettingsFileError.
void UpdateSettingsFile(const std::filesystem::path& file, const StoredValues& changes);

}  // namespace vantrel::platform
