#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// `url` with every "%IP%", in any letter case, replaced by `address` exactly as given: no URL
// encoding, so an IPv6 address keeps its colons. An empty address removes the marker.
std::string ReplaceIpToken(std::string_view url, std::string_view address);

// `url` for the log: a password in its user-info part ("scheme://user:password@host/...")
// becomes "***", whatever characters it holds: everything from the first ":" after "//" to
// the last "@" before the first "/" after it. Everything else is kept as it is.
std::string MaskUrlPassword(std::string_view url);

}  // namespace vantrel
