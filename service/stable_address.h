#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/interface_list.h"

namespace vantrel {

// The address to publish in place of `learned` when `learned` is a temporary (privacy)
// address among `addresses`: a check endpoint sees the address outgoing connections use,
// which the system replaces within days. The stable address is the first one listed on the
// same interface with the same /64 prefix that is itself neither temporary, deprecated nor
// tentative, written as ExtractAddress writes an IPv6 address (eight groups). None when
// `learned` is no temporary address there, or no stable address stands beside it.
std::optional<std::string> StableAddressFor(
    std::string_view learned, const std::vector<platform::InterfaceAddress>& addresses);

// 16 bytes as eight lower-case groups without leading zeros, a zero group written "0".
std::string EightGroupText(const std::array<std::uint8_t, 16>& bytes);

}  // namespace vantrel
