#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

// Every value of the settings key, in the order of kSettings below.
enum class SettingId : std::size_t {
  URLCheck,
  URLUpdate,
  URLUpdate6,
  URLUsername,
  URLPassword,
  CheckInterval,
  CheckForce,
  SmtpHost,
  SmtpPort,
  SmtpUsername,
  SmtpPassword,
  SmtpFrom,
  SmtpSubject,
  LogDir,
  LogFile,
  LogSize,
  LogLevel,
  CurrIP,
  CurrIP6,
};

enum class ValueType { String, Integer };

// One value of the settings key and what is assumed while it is missing. Text defaults are
// empty, except the service's LogDir, which it computes from the temporary path.
struct SettingDefinition {
  SettingId id;
  std::string_view name;  // the value's name in the store: the id's own spelling
  ValueType type;
  bool enciphered;  // holds a TransformPassword cipher text
  // The service's default, for integers; CheckForce in hours. The administration faces show
  // and save the same number for a value not stored yet, so that saving a fresh store keeps
  // the service checking as it would with nothing stored.
  std::int32_t defaultNumber;
};

// The name is spelled once, by the id, so the two cannot drift apart.
#define VANTREL_SETTING(id, ...) \
  SettingDefinition { SettingId::id, #id, __VA_ARGS__ }

// Every value of the key once, in the order the console reads and writes them, then the two
// addresses that only the service touches.
inline constexpr std::array kSettings{
    VANTREL_SETTING(URLCheck, ValueType::String, false, 0),
    VANTREL_SETTING(URLUpdate, ValueType::String, false, 0),
    VANTREL_SETTING(URLUpdate6, ValueType::String, false, 0),
    VANTREL_SETTING(URLUsername, ValueType::String, false, 0),
    VANTREL_SETTING(URLPassword, ValueType::String, true, 0),
    VANTREL_SETTING(CheckInterval, ValueType::Integer, false, 10),
    VANTREL_SETTING(CheckForce, ValueType::Integer, false, 24),
    VANTREL_SETTING(SmtpHost, ValueType::String, false, 0),
    VANTREL_SETTING(SmtpPort, ValueType::Integer, false, 25),
    VANTREL_SETTING(SmtpUsername, ValueType::String, false, 0),
    VANTREL_SETTING(SmtpPassword, ValueType::String, true, 0),
    VANTREL_SETTING(SmtpFrom, ValueType::String, false, 0),
    VANTREL_SETTING(SmtpSubject, ValueType::String, false, 0),
    VANTREL_SETTING(LogDir, ValueType::String, false, 0),
    VANTREL_SETTING(LogFile, ValueType::String, false, 0),
    VANTREL_SETTING(LogSize, ValueType::Integer, false, 0),
    VANTREL_SETTING(LogLevel, ValueType::Integer, false, 0),
    VANTREL_SETTING(CurrIP, ValueType::String, false, 0),
    VANTREL_SETTING(CurrIP6, ValueType::String, false, 0),
};

#undef VANTREL_SETTING

// Row i of the table is the id i, and every id has its row.
constexpr bool TableFollowsIds() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (static_cast<std::size_t>(kSettings[i].id) != i) return false;
  }
  return kSettings.size() == static_cast<std::size_t>(SettingId::CurrIP6) + 1;
}
static_assert(TableFollowsIds(), "kSettings must list every SettingId once, in the enum's order");

constexpr const SettingDefinition& Setting(SettingId id) {
  return kSettings[static_cast<std::size_t>(id)];
}

// The seventeen values the console reads and writes, in the table's order: the update URLs
// come before the passwords that are enciphered under them. CurrIP and CurrIP6 are the
// service's alone.
inline constexpr std::array kConsoleSettings{
    SettingId::URLCheck,     SettingId::URLUpdate,    SettingId::URLUpdate6,
    SettingId::URLUsername,  SettingId::URLPassword,  SettingId::CheckInterval,
    SettingId::CheckForce,   SettingId::SmtpHost,     SettingId::SmtpPort,
    SettingId::SmtpUsername, SettingId::SmtpPassword, SettingId::SmtpFrom,
    SettingId::SmtpSubject,  SettingId::LogDir,       SettingId::LogFile,
    SettingId::LogSize,      SettingId::LogLevel,
};
inline constexpr std::size_t kConsoleSettingCount = kConsoleSettings.size();

}  // namespace vantrel
