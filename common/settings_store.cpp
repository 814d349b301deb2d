#include "common/settings_store.h"

#include <algorithm>

#include "common/settings_table.h"
#include "platform/settings/ansi_text.h"
#include "platform/system/paths.h"

namespace vantrel {

namespace {

using platform::StoredValue;

StoredValue::Kind KindOf(ValueType type) {
  return type == ValueType::String ? StoredValue::Kind::String : StoredValue::Kind::Integer;
}

std::string TypeWord(ValueType type) {
  return type == ValueType::String ? "a string" : "a 32-bit integer";
}

}  // namespace

SettingsKey::SettingsKey(KeyAccess access, std::unique_ptr<platform::SettingsLock> lock,
                         platform::StoredValues values)
    : access_(access), lock_(std::move(lock)), values_(std::move(values)) {}

SettingsKey::~SettingsKey() = default;

SettingsKey SettingsKey::Open(KeyAccess access) {
  const auto file = platform::SettingsFilePath();
  try {
    platform::EnsureSettingsFile(file);
    // Readers need no lock: every write replaces the whole store at once.
    std::unique_ptr<platform::SettingsLock> lock;
    if (access == KeyAccess::Write) lock = std::make_unique<platform::SettingsLock>(file);
    return SettingsKey(access, std::move(lock), platform::ReadSettingsFile(file));
  } catch (const platform::SettingsFileError& error) {
    throw SettingsError(error.what());
  }
}

bool SettingsKey::ValueExists(SettingId id) const {
  return values_.find(Setting(id).name) != values_.end();
}

namespace {

const StoredValue& Find(const platform::StoredValues& values, SettingId id, ValueType expected) {
  const std::string name(Setting(id).name);
  auto it = values.find(name);
  if (it == values.end()) {
    throw SettingsError("setting " + name + " does not exist");
  }
  if (it->second.kind != KindOf(expected)) {
    throw SettingsError("setting " + name + " is not " + TypeWord(expected) + " in " +
                        platform::SettingsFilePath().string());
  }
  return it->second;
}

}  // namespace

std::string SettingsKey::ReadString(SettingId id) const {
  return Find(values_, id, ValueType::String).text;
}

std::int32_t SettingsKey::ReadInteger(SettingId id) const {
  return Find(values_, id, ValueType::Integer).number;
}

void SettingsKey::WriteString(SettingId id, std::string_view value) {
  Write(id, StoredValue::String(std::string(value)));
}

void SettingsKey::WriteInteger(SettingId id, std::int32_t value) {
  Write(id, StoredValue::Integer(value));
}

void SettingsKey::Write(SettingId id, StoredValue value) {
  const SettingDefinition& definition = Setting(id);
  const std::string name(definition.name);
  if (access_ != KeyAccess::Write) {
    throw SettingsError("setting " + name + " cannot be written: key opened to read");
  }
  if (value.kind != KindOf(definition.type)) {
    throw std::logic_error("setting " + name + " must be " + TypeWord(definition.type));
  }
  values_.insert_or_assign(name, value);
  pending_.insert_or_assign(name, std::move(value));
}

void SettingsKey::Close() {
  // Released when this returns, whether the writes landed or not.
  std::unique_ptr<platform::SettingsLock> lock = std::move(lock_);
  if (pending_.empty()) return;
  const auto file = platform::SettingsFilePath();
  try {
    // Written to again after an earlier Close: the lock is taken anew.
    if (!lock) lock = std::make_unique<platform::SettingsLock>(file);
    platform::UpdateSettingsFile(file, pending_, *lock);
  } catch (const platform::SettingsFileError& error) {
    throw SettingsError(error.what());
  }
  pending_.clear();
}

std::string CipherTextToStoredText(std::string_view cipher) {
  std::string stored;
  stored.reserve(cipher.size() * 2);
  for (char c : cipher) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      stored += c;
    } else {
      stored += static_cast<char>(0xC0 | (byte >> 6));
      stored += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return stored;
}

std::string StoredTextToCipherText(std::string_view stored) {
  // A character above U+00FF (a lead byte from 0xC4 on) means the value was stored through
  // the ANSI code page, as the original programs did; the system's page reads it back.
  const bool ansi = std::any_of(stored.begin(), stored.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0xC4; });
  if (ansi) {
    if (auto bytes = platform::AnsiCodePageBytes(stored)) return *bytes;
  }
  std::string cipher;
  cipher.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size();) {
    auto lead = static_cast<unsigned char>(stored[i]);
    if (lead < 0x80) {
      cipher += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead == 0xC2 || lead == 0xC3) && i + 1 < stored.size()) {
      auto next = static_cast<unsigned char>(stored[i + 1]);
      cipher += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
    } else {
      cipher += '?';
    }
    i += length;
  }
  return cipher;
}

}  // namespace vantrel
