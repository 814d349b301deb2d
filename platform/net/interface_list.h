#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::platform {

enum class InterfaceFamily { IPv4, IPv6 };

// One address of one of the host's interfaces, with what the system says of its standing.
struct InterfaceAddress {
  // The text the way Windows prints it: dotted decimal, or lower-case hex with "::" for the
  // longest run of zero groups and "%" + the scope number for a scoped (link-local) address.
  std::string text;
  // The address in network order: IPv4 in the first four bytes.
  std::array<std::uint8_t, 16> bytes{};
  // The interface it sits on.
  std::uint32_t interfaceIndex = 0;
  // A privacy address the system made for outgoing connections, replaced within days.
  bool temporary = false;
  // Its preferred lifetime is over: kept for the connections it has, no longer for new ones.
  bool deprecated = false;
  // Duplicate address detection has not passed yet, or failed: not usable.
  bool tentative = false;
};

// The addresses of the family on all of the host's interfaces, read afresh from the kernel
// on every call. Nothing is filtered out and there is no limit on their number. Empty when
// the list cannot be read.
std::vector<InterfaceAddress> InterfaceAddresses(InterfaceFamily family) noexcept;

// The texts of InterfaceAddresses, in its order.
std::vector<std::string> InterfaceAddressTexts(InterfaceFamily family) noexcept;

}  // namespace vantrel::platform
