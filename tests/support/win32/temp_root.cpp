#include "tests/support/temp_root.h"

#include <windows.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/settings/settings_file.h"
#include "platform/system/paths.h"

namespace vantrel::test {

namespace {

// The settings key of the root, as a path below HKEY_LOCAL_MACHINE.
std::wstring KeyBelowMachine() {
  std::wstring key = platform::SettingsFilePath().wstring();
  const std::wstring machine = L"HKEY_LOCAL_MACHINE\\";
  return key.starts_with(machine) ? key.substr(machine.size()) : key;
}

void DeleteRootKey() {
  const std::wstring key = KeyBelowMachine();
  const auto slash = key.rfind(L'\\');
  HKEY parent = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.substr(0, slash).c_str(), 0,
                      KEY_ALL_ACCESS | KEY_WOW64_32KEY, &parent) != ERROR_SUCCESS) {
    return;
  }
  ::RegDeleteTreeW(parent, key.substr(slash + 1).c_str());
  ::RegCloseKey(parent);
}

}  // namespace

TempRoot::TempRoot() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    auto candidate = base / ("vantrel-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot create a temporary root");
  std::filesystem::create_directories(path_ / "tmp");
  _wputenv_s(L"VANTREL_ROOT", path_.c_str());
}

std::filesystem::path TempRoot::SettingsFile() const { return platform::SettingsFilePath(); }

TempRoot::~TempRoot() {
  DeleteRootKey();
  _wputenv_s(L"VANTREL_ROOT", L"");
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

// The settings "file" is the root's registry key: each member of the JSON object becomes a
// value (a string a REG_SZ, an integer a REG_DWORD) through the store's own writer.
void TempRoot::WriteSettings(const std::string& json) const {
  const auto document = nlohmann::json::parse(json);
  platform::StoredValues values;
  for (const auto& [name, value] : document.items()) {
    values[name] = value.is_string() ? platform::StoredValue::String(value.get<std::string>())
                                     : platform::StoredValue::Integer(value.get<std::int32_t>());
  }
  platform::EnsureSettingsFile(SettingsFile());
  platform::UpdateSettingsFile(SettingsFile(), values);
}

// One line per value, "name=text" or "name=#number", in name order.
std::string TempRoot::ReadSettings() const {
  std::string text;
  for (const auto& [name, value] : platform::ReadSettingsFile(SettingsFile())) {
    text += name + "=" +
            (value.kind == platform::StoredValue::Kind::Integer ? "#" + std::to_string(value.number)
                                                                : value.text) +
            "\n";
  }
  return text;
}

}  // namespace vantrel::test
