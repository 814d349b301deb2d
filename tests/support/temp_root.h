#pragma once

#include <filesystem>
#include <string>

namespace vantrel::test {

// A fresh folder that serves as VANTREL_ROOT for the lifetime of the object: the settings
// store, the temporary path and the unit folder all land below it. Removed afterwards.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The settings store of the root: a file on Linux, a registry key on Windows.
  std::filesystem::path SettingsFile() const;
  // Writes the settings file as given (creating its folder); on Windows the members of the
  // JSON object become the key's values.
  void WriteSettings(const std::string& json) const;
  std::string ReadSettings() const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file, "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace vantrel::test
