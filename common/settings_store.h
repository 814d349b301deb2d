#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/settings_table.h"
#include "platform/settings/settings_file.h"

namespace vantrel {

// A settings key that cannot be opened, a value of the wrong type, or a write that failed.
// The message names the file or the value.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class KeyAccess { Read, Write };

// An open handle on the settings key Software\Vantrel\. Reads see the key as it stood when
// it was opened. Writes are gathered and land together when the key is closed: one atomic
// replacement of the settings file that keeps every value the handle did not write. A key
// opened for writing holds the store's lock until it is closed or destroyed, so what a writer
// reads through it stays current until its own writes land: two programs that each read, change
// one value and write back never lose each other's change. Other writers wait meanwhile, so a
// writer closes its key as soon as it can.
class SettingsKey {
 public:
  // Opens the key, creating it empty when it is missing. Throws SettingsError when the
  // settings file cannot be created or read as a JSON object.
  static SettingsKey Open(KeyAccess access);

  SettingsKey(SettingsKey&&) = default;
  SettingsKey& operator=(SettingsKey&&) = default;
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;
  // Writes not committed by Close() are discarded.
  ~SettingsKey();

  bool ValueExists(SettingId id) const;
  // Throw SettingsError naming the value when it is missing or of the other type.
  std::string ReadString(SettingId id) const;
  std::int32_t ReadInteger(SettingId id) const;

  // Throw SettingsError when the key was opened for reading.
  void WriteString(SettingId id, std::string_view value);
  void WriteInteger(SettingId id, std::int32_t value);

  // Commits the gathered writes and lets other writers in. Throws SettingsError when they
  // cannot be stored; the file is then unchanged.
  void Close();

 private:
  SettingsKey(KeyAccess access, std::unique_ptr<platform::SettingsLock> lock,
              platform::StoredValues values);
  void Write(SettingId id, platform::StoredValue value);

  KeyAccess access_;
  std::unique_ptr<platform::SettingsLock> lock_;  // held while opened for writing
  platform::StoredValues values_;
  platform::StoredValues pending_;
};

// Cipher text is stored one byte per character, U+0000 to U+00FF, so that every byte, NUL
// included, survives the UTF-8 text of the settings file.
std::string CipherTextToStoredText(std::string_view cipher);
// The reverse. A value holding a character above U+00FF was stored through the ANSI code page
// by the original programs and is read back through it where the system has one (Windows);
// elsewhere such a character reads as "?".
std::string StoredTextToCipherText(std::string_view stored);

}  // namespace vantrel
