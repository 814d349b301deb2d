#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel {

enum class ValueType { String, Integer };

// One value of the settings key and what each program assumes when it is missing. Text
// defaults are empty in both programs, except the service's LogDir, which it computes from
// the temporary path.
struct SettingDefinition {
  std::string_view name;
  ValueType type;
  bool enciphered;             // holds a TransformPassword cipher text
  std::int32_t serviceNumber;  // the service's default, for integers; CheckForce in hours
  std::int32_t consoleNumber;  // the console's default, for integers
};

// Every value of the key once, in the order the console reads and writes them, then the two
// addresses that only the service touches.
inline constexpr std::array<SettingDefinition, 19> kSettings{{
    {"URLCheck", ValueType::String, false, 0, 0},
    {"URLUpdate", ValueType::String, false, 0, 0},
    {"URLUpdate6", ValueType::String, false, 0, 0},
    {"URLUsername", ValueType::String, false, 0, 0},
    {"URLPassword", ValueType::String, true, 0, 0},
    {"CheckInterval", ValueType::Integer, false, 10, 0},
    {"CheckForce", ValueType::Integer, false, 24, 0},
    {"SmtpHost", ValueType::String, false, 0, 0},
    {"SmtpPort", ValueType::Integer, false, 25, 0},
    {"SmtpUsername", ValueType::String, false, 0, 0},
    {"SmtpPassword", ValueType::String, true, 0, 0},
    {"SmtpFrom", ValueType::String, false, 0, 0},
    {"SmtpSubject", ValueType::String, false, 0, 0},
    {"LogDir", ValueType::String, false, 0, 0},
    {"LogFile", ValueType::String, false, 0, 0},
    {"LogSize", ValueType::Integer, false, 0, 0},
    {"LogLevel", ValueType::Integer, false, 0, 0},
    {"CurrIP", ValueType::String, false, 0, 0},
    {"CurrIP6", ValueType::String, false, 0, 0},
}};

// The definition named `name`; a name outside the table is a programming error and throws
// std::logic_error.
const SettingDefinition& Setting(std::string_view name);

// The number of values the console writes on every save (all but CurrIP and CurrIP6).
inline constexpr std::size_t kConsoleSettingCount = 17;

}  // namespace vantrel
