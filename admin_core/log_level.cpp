#include "admin_core/log_level.h"
#include "common/ascii.h"

#include <algorithm>
#include <cctype>

namespace vantrel {

std::optional<std::size_t> LogLevelChoice(std::int32_t stored) {
  std::int64_t item = std::int64_t{stored} - 1;
  if (item > 0) --item;
  if (item > 2) item = 3;
  if (item < 0) return std::nullopt;
  return static_cast<std::size_t>(item);
}

std::optional<std::size_t> LogLevelChoiceNamed(std::string_view text) {
  text = TrimmedBlanks(text);
  for (std::size_t item = 0; item < kLogLevelNames.size(); ++item) {
    if (EqualsIgnoringCase(kLogLevelNames[item], text)) return item;
  }
  return std::nullopt;
}

std::int32_t LogLevelAsSaved(std::int32_t stored) {
  const std::optional<std::size_t> item = LogLevelChoice(stored);
  return item ? kLogLevels[*item] : stored;
}

}  // namespace vantrel
