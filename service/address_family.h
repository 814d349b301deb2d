#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vantrel {

enum class AddressFamily : std::size_t { IPv4, IPv6 };

// Both families, in the order a pass takes them.
inline constexpr std::array kAddressFamilies{AddressFamily::IPv4, AddressFamily::IPv6};

// The family's place in an array indexed by the family.
constexpr std::size_t FamilyIndex(AddressFamily family) { return static_cast<std::size_t>(family); }

// "IPv4" or "IPv6", as messages name the families.
constexpr std::string_view FamilyWord(AddressFamily family) {
  constexpr std::array<std::string_view, kAddressFamilies.size()> kWords{"IPv4", "IPv6"};
  return kWords[FamilyIndex(family)];
}

}  // namespace vantrel
