// show, get and set: the settings one value at a time, with the window's rules.
#include <algorithm>
#include <charconv>
#include <iomanip>
#include <ostream>

#include "admin_core/log_level.h"
#include "ctl/commands.h"
#include "ctl/stored_settings.h"

namespace vantrel::ctl {

namespace {

const char* TypeWord(const SettingDefinition& setting) {
  switch (setting.kind) {
    case ValueKind::Password:
      return "password";
    case ValueKind::Address:
      return "address";
    case ValueKind::Level:
      return "level";
    case ValueKind::Number:
      return "integer";
    case ValueKind::Text:
    case ValueKind::Folder:
      break;
  }
  return "string";
}

std::string LevelText(std::int32_t level) {
  const std::optional<std::size_t> choice = LogLevelChoice(level);
  return choice ? std::string(kLogLevelNames[*choice]) : std::to_string(level);
}

// The value as a face shows it: passwords only as set or not set.
std::string ValueText(const Settings& settings, const SettingDefinition& setting) {
  switch (setting.kind) {
    case ValueKind::Password:
      return TextValue(settings, setting.id).empty() ? "not set" : "set";
    case ValueKind::Level:
      return LevelText(NumberValue(settings, setting.id));
    case ValueKind::Number:
      return std::to_string(NumberValue(settings, setting.id));
    case ValueKind::Text:
    case ValueKind::Folder:
    case ValueKind::Address:
      break;
  }
  return TextValue(settings, setting.id);
}

std::optional<std::int32_t> WholeNumber(const std::string& text) {
  std::int32_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return number;
}

// The LogLevel `text` names, by choice or by the number that choice stores.
std::optional<std::int32_t> LevelNamed(const std::string& text) {
  if (const auto choice = LogLevelChoiceNamed(text)) return kLogLevels[*choice];
  const std::optional<std::int32_t> number = WholeNumber(text);
  if (number && std::find(kLogLevels.begin(), kLogLevels.end(), *number) != kLogLevels.end()) {
    return number;
  }
  return std::nullopt;
}

// Refuses what the window could not hold; empty when `value` is fine for `setting`.
std::string Refusal(const SettingDefinition& setting, const std::string& value) {
  const std::string name(setting.name);
  switch (setting.kind) {
    case ValueKind::Password:
      return name + " is a password: use vantrelctl set-password " +
             (setting.id == SettingId::URLPassword ? "url" : "smtp") +
             " (a password is never taken from the command line)";
    case ValueKind::Address:
      return name + " is written only by the service";
    case ValueKind::Level:
      return LevelNamed(value) ? "" : name + " takes None, Basic, Verbose or Debug (or 1, 3, 4, 9)";
    case ValueKind::Number: {
      const std::optional<std::int32_t> number = WholeNumber(value);
      return number && *number >= kFieldMinimum && *number <= kFieldMaximum
                 ? ""
                 : name + " takes a whole number from 0 to 99999";
    }
    case ValueKind::Text:
    case ValueKind::Folder:
      break;
  }
  const bool control = std::any_of(value.begin(), value.end(),
                                   [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  return control ? name + " cannot hold line breaks or other control characters" : "";
}

const SettingDefinition* KnownSetting(const std::string& name, std::ostream& err) {
  const SettingDefinition* setting = FindSetting(name);
  if (!setting) {
    err << "vantrelctl: unknown setting \"" << name << "\"; the settings are " << SettingNames()
        << "\n";
  }
  return setting;
}

}  // namespace

int ShowSettings(std::ostream& out, std::ostream& err) {
  std::vector<SettingId> missing;
  std::optional<Settings> settings = LoadSettings(err, &missing);
  if (!settings || !ReadSentAddresses(*settings, missing, err)) return kFailure;
  for (const SettingDefinition& setting : kSettings) {
    const std::string value = ValueText(*settings, setting);
    out << std::left << std::setw(15) << setting.name << std::setw(10) << TypeWord(setting)
        << value;
    // What a save would write for it, and the service assumes meanwhile.
    if (std::find(missing.begin(), missing.end(), setting.id) != missing.end()) {
      out << (value.empty() ? "" : " ") << "(not stored yet)";
    }
    out << "\n";
  }
  return kSuccess;
}

int GetSetting(const std::string& name, std::ostream& out, std::ostream& err) {
  const SettingDefinition* setting = KnownSetting(name, err);
  if (!setting) return kUsage;
  std::optional<Settings> settings = LoadSettings(err);
  std::vector<SettingId> missing;
  if (!settings || !ReadSentAddresses(*settings, missing, err)) return kFailure;
  out << ValueText(*settings, *setting) << "\n";
  return kSuccess;
}

int SetSetting(const std::string& name, const std::string& value, std::ostream& out,
               std::ostream& err) {
  const SettingDefinition* setting = KnownSetting(name, err);
  if (!setting) return kUsage;
  if (const std::string refusal = Refusal(*setting, value); !refusal.empty()) {
    err << "vantrelctl: " << refusal << "\n";
    return kUsage;
  }
  const std::optional<Settings> loaded = LoadSettings(err);
  if (!loaded) return kFailure;
  Settings settings = *loaded;
  if (setting->kind == ValueKind::Level) {
    NumberValue(settings, setting->id) = *LevelNamed(value);
  } else if (setting->type == ValueType::Integer) {
    NumberValue(settings, setting->id) = *WholeNumber(value);
  } else {
    TextValue(settings, setting->id) = value;
  }
  if (const auto warning = CheckIntervalWarning(settings.CheckInterval);
      warning && setting->id == SettingId::CheckInterval) {
    err << *warning << "\n";
  }
  // Only this value changes; the passwords are enciphered again under the URLs saved with them.
  if (!SaveSettings(settings, *loaded, err)) return kFailure;
  out << setting->name << " = " << ValueText(settings, *setting) << "\n";
  return kSuccess;
}

}  // namespace vantrel::ctl
