#pragma once

#include <string_view>

namespace vantrel {

enum class AddressFamily { IPv4, IPv6 };

// "IPv4" or "IPv6", as messages name the families.
constexpr std::string_view FamilyWord(AddressFamily family) {
  return family == AddressFamily::IPv4 ? "IPv4" : "IPv6";
}

}  // namespace vantrel
