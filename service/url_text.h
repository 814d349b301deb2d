#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// `url` with every "%IP%", in any letter case, replaced by `address` exactly as given: no URL
// encoding, so an IPv6 address keeps its colons. An empty address removes the marker.
std::string ReplaceIpToken(std::string_view url, std::string_view address);

}  // namespace vantrel
