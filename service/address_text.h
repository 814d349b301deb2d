#pragma once

#include <string>
#include <string_view>

#include "service/address_family.h"

namespace vantrel {

// The first address of `family` in `text`: the longest acceptable candidate from the
// leftmost position where one starts. IPv4: four dot-separated decimal fields, each at most
// 255, kept as written. IPv6: eight colon-separated hex groups (the "::" form is not
// recognised), lower-cased and passed through NormalizeIPv6Text. Empty when there is none.
std::string ExtractAddress(std::string_view text, AddressFamily family);

// Strips up to four leading zeros from every group after a colon and writes empty groups
// as "0". Text without ":" comes back unchanged.
std::string NormalizeIPv6Text(std::string_view text);

}  // namespace vantrel
