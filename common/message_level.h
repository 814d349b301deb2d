#pragma once

#include <cstdint>

namespace vantrel {

// The level of a log message: it is written when the setting LogLevel is at least its level.
enum class MessageLevel : std::int32_t {
  Lifecycle = 1,  // the service starting, reloading, resuming, stopping; a refusal by the provider
  Event = 3,      // a forced update, the start of an update call, the mail's outcome
  Detail = 4,     // the steps of checks and updates
  CheckUrl = 5,   // the check URL asked
};

// The number a LogLevel is compared with.
constexpr std::int32_t LevelNumber(MessageLevel level) { return static_cast<std::int32_t>(level); }

}  // namespace vantrel
