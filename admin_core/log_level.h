#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/message_level.h"

namespace vantrel {

// The four log-detail choices, and the LogLevel each stores: "None" writes the service's
// lifecycle, "Basic" its events too, "Verbose" the steps of checks and updates too, and
// "Debug" everything, with room above the highest level a message has.
inline constexpr std::array<std::string_view, 4> kLogLevelNames{"None", "Basic", "Verbose",
                                                                "Debug"};
inline constexpr std::int32_t kLogEverything = 9;
inline constexpr std::array<std::int32_t, 4> kLogLevels{
    LevelNumber(MessageLevel::Lifecycle), LevelNumber(MessageLevel::Event),
    LevelNumber(MessageLevel::Detail), kLogEverything};

// The choice a stored LogLevel selects: 1 and 2 "None", 3 "Basic", 4 "Verbose", 5 and more
// "Debug"; 0 or less selects none.
std::optional<std::size_t> LogLevelChoice(std::int32_t stored);

// The choice named `text` in any letter case, blanks around it ignored.
std::optional<std::size_t> LogLevelChoiceNamed(std::string_view text);

// What a save stores for a LogLevel loaded as `stored`: the level of the choice it selects,
// or `stored` itself when it selects none.
std::int32_t LogLevelAsSaved(std::int32_t stored);

}  // namespace vantrel
