#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vantrel {

// Why the update calls of one family are held back after the provider refused one, so that
// the service does not repeat a request the provider has refused (providers block clients
// that do).
struct UpdateHold {
  std::string code;  // the provider's refusal code; empty while updates go out
  // The provider's trouble lifts the hold at this time. Without it, the refusal lasts until
  // the settings are read again.
  std::optional<std::chrono::steady_clock::time_point> until;

  bool Held() const { return !code.empty(); }
};

// How long the provider's own trouble holds back the next update call of the family.
inline constexpr std::chrono::minutes kTroubleHold{30};

}  // namespace vantrel
