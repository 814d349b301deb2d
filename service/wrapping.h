#pragma once

#include <cstdint>

namespace vantrel {

// `value` + `delta` and `value` × `factor` as a 32-bit field holds them: wrapping around
// instead of overflowing, so a counter or a hand-written extreme setting can never be undefined
// behaviour.
constexpr std::int32_t WrappingAdd(std::int32_t value, std::int32_t delta) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                   static_cast<std::uint32_t>(delta));
}
constexpr std::int32_t WrappingMultiply(std::int32_t value, std::int32_t factor) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) *
                                   static_cast<std::uint32_t>(factor));
}

}  // namespace vantrel
