#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vantrel {

// Every value of the settings key, one member each, named after the value. The service holds
// all nineteen, the window and vantrelctl the seventeen they edit; passwords are held in
// clear. What a program assumes for a missing value, and the unit of each number, are in
// kSettings below.
struct Settings {
  std::string URLCheck;
  std::string URLUpdate;
  std::string URLUpdate6;
  std::string URLUsername;
  std::string URLPassword;
  std::int32_t CheckInterval = 0;
  std::int32_t CheckForce = 0;
  std::string SmtpHost;
  std::int32_t SmtpPort = 0;
  std::string SmtpUsername;
  std::string SmtpPassword;
  std::string SmtpFrom;
  std::string SmtpSubject;
  std::string LogDir;
  std::string LogFile;
  std::int32_t LogSize = 0;
  std::int32_t LogLevel = 0;
  std::string CurrIP;
  std::string CurrIP6;

  bool operator==(const Settings&) const = default;
};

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

// What a value holds beyond its type; it decides how the value is stored, shown and edited.
enum class ValueKind {
  Text,      // a string, taken as it is
  Password,  // a string stored as TransformPassword cipher text under the update URLs
  Folder,    // the log folder; the service takes a missing or empty one as its own default
  Number,    // an integer the window edits in a numeric field
  Level,     // LogLevel: an integer the window edits as one of its level choices
  Address,   // an address that only the service writes
};

// What a number counts.
enum class Unit { None, Minutes, Hours, Kilobytes };

// Whose defaults: the service's, or those of the window and vantrelctl.
enum class SettingsReader { Service, Console };

// The member of Settings that holds a value.
using SettingMember = std::variant<std::string Settings::*, std::int32_t Settings::*>;

// One value of the settings key: its name, how it is held, and what is assumed while it is
// missing.
struct SettingDefinition {
  SettingId id;
  std::string_view name;  // the value's name in the store and its member's: the id's spelling
  ValueType type;
  ValueKind kind;
  Unit unit;
  SettingMember member;
  // For an integer, the number assumed while it is missing. The window and vantrelctl show
  // and save the service's own number, so that saving a fresh store keeps the service
  // checking as it would with nothing stored; only LogLevel differs: the service then writes
  // nothing, the window shows its first choice, "None", which stores 1. A missing string is
  // "", except the service's Folder (its log folder below the temporary path).
  std::int32_t serviceDefault;
  std::int32_t consoleDefault;
};

constexpr SettingDefinition StringSetting(SettingId id, std::string_view name, ValueKind kind,
                                          std::string Settings::*member) {
  return {id, name, ValueType::String, kind, Unit::None, member, 0, 0};
}

constexpr SettingDefinition IntegerSetting(SettingId id, std::string_view name, ValueKind kind,
                                           Unit unit, std::int32_t Settings::*member,
                                           std::int32_t service_default,
                                           std::int32_t console_default) {
  return {id, name, ValueType::Integer, kind, unit, member, service_default, console_default};
}

// The name is spelled once, by the id, and names the member too, so the three cannot drift apart.
#define VANTREL_STRING(id, kind) StringSetting(SettingId::id, #id, ValueKind::kind, &Settings::id)
#define VANTREL_INTEGER(id, kind, unit, service_default, console_default)                         \
  IntegerSetting(SettingId::id, #id, ValueKind::kind, Unit::unit, &Settings::id, service_default, \
                 console_default)

// Every value of the key once, in the order the console reads and writes them (the update URLs
// before the passwords enciphered under them), then the two addresses that only the service
// touches. Loading, saving, the form and vantrelctl all walk this table.
inline constexpr std::array kSettings{
    VANTREL_STRING(URLCheck, Text),
    VANTREL_STRING(URLUpdate, Text),
    VANTREL_STRING(URLUpdate6, Text),
    VANTREL_STRING(URLUsername, Text),
    VANTREL_STRING(URLPassword, Password),
    VANTREL_INTEGER(CheckInterval, Number, Minutes, 10, 10),
    VANTREL_INTEGER(CheckForce, Number, Hours, 24, 24),
    VANTREL_STRING(SmtpHost, Text),
    VANTREL_INTEGER(SmtpPort, Number, None, 25, 25),
    VANTREL_STRING(SmtpUsername, Text),
    VANTREL_STRING(SmtpPassword, Password),
    VANTREL_STRING(SmtpFrom, Text),
    VANTREL_STRING(SmtpSubject, Text),
    VANTREL_STRING(LogDir, Folder),
    VANTREL_STRING(LogFile, Text),
    VANTREL_INTEGER(LogSize, Number, Kilobytes, 0, 0),
    VANTREL_INTEGER(LogLevel, Level, None, 0, 1),
    VANTREL_STRING(CurrIP, Address),
    VANTREL_STRING(CurrIP6, Address),
};

#undef VANTREL_STRING
#undef VANTREL_INTEGER

// Row i of the table is the id i, every id has its row, a row's kind fits its type, and the
// passwords come after the update URLs they are enciphered under.
constexpr bool TableIsConsistent() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const SettingDefinition& row = kSettings[i];
    if (static_cast<std::size_t>(row.id) != i) return false;
    const bool integer = row.kind == ValueKind::Number || row.kind == ValueKind::Level;
    if (integer != (row.type == ValueType::Integer)) return false;
    if (row.kind == ValueKind::Password &&
        (row.id < SettingId::URLUpdate || row.id < SettingId::URLUpdate6)) {
      return false;
    }
  }
  return kSettings.size() == static_cast<std::size_t>(SettingId::CurrIP6) + 1;
}
static_assert(TableIsConsistent(),
              "kSettings: every SettingId once, in order; kinds fit types; passwords after URLs");

constexpr const SettingDefinition& Setting(SettingId id) {
  return kSettings[static_cast<std::size_t>(id)];
}

// The member of `settings` that holds the string or integer value `id`.
inline std::string& TextValue(Settings& settings, SettingId id) {
  return settings.*std::get<std::string Settings::*>(Setting(id).member);
}
inline const std::string& TextValue(const Settings& settings, SettingId id) {
  return settings.*std::get<std::string Settings::*>(Setting(id).member);
}
inline std::int32_t& NumberValue(Settings& settings, SettingId id) {
  return settings.*std::get<std::int32_t Settings::*>(Setting(id).member);
}
inline std::int32_t NumberValue(const Settings& settings, SettingId id) {
  return settings.*std::get<std::int32_t Settings::*>(Setting(id).member);
}

// The window and vantrelctl edit every value but the addresses.
constexpr bool ConsoleEdits(const SettingDefinition& setting) {
  return setting.kind != ValueKind::Address;
}
constexpr bool IsAddress(const SettingDefinition& setting) {
  return setting.kind == ValueKind::Address;
}

// The ids of the `Count` rows that `pick` selects, in the table's order.
template <std::size_t Count>
constexpr std::array<SettingId, Count> SettingIds(bool (*pick)(const SettingDefinition&)) {
  std::array<SettingId, Count> ids{};
  std::size_t next = 0;
  for (const SettingDefinition& setting : kSettings) {
    if (pick(setting)) ids[next++] = setting.id;
  }
  return ids;
}

inline constexpr std::array kAllSettings =
    SettingIds<kSettings.size()>([](const SettingDefinition&) { return true; });
// The seventeen values the console reads and writes. CurrIP and CurrIP6 are the service's alone.
inline constexpr std::size_t kConsoleSettingCount =
    static_cast<std::size_t>(std::count_if(kSettings.begin(), kSettings.end(), ConsoleEdits));
inline constexpr std::array kConsoleSettings = SettingIds<kConsoleSettingCount>(ConsoleEdits);
inline constexpr std::array kAddressSettings =
    SettingIds<kSettings.size() - kConsoleSettingCount>(IsAddress);

}  // namespace vantrel
