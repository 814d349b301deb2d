#pragma once

// What can stand where the settings file belongs but is not a small regular file, for the
// Linux tests of the store and of the programs.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::test {

struct NotASettingsFile {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // puts it at the path given
  std::string refusal;  // what the store says after "settings file <path>: "
};

inline std::vector<NotASettingsFile> NotSettingsFiles() {
  return {
      {"FIFO",
       [](const std::filesystem::path& file) {
         if (::mkfifo(file.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
       },
       "is a FIFO, not a regular file"},
      {"folder", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
       "is a folder, not a regular file"},
      {"2 GB sparse file",
       [](const std::filesystem::path& file) {
         std::ofstream(file) << "{}";
         std::filesystem::resize_file(file, std::uintmax_t{2} << 30);
       },
       "is larger than 1048576 bytes (2147483648 bytes)"},
  };
}

}  // namespace vantrel::test
