#pragma once

#include <string>
#include <string_view>

#include "service/address_family.h"

namespace vantrel::test {

// The address scan written out step by step as it is defined: every start, every end,
// every candidate checked afresh. Cubic in the length of a run, so only for comparing the
// real scan with it on short texts.
std::string OracleExtractAddress(std::string_view text, AddressFamily family);

// The normalisation as its rewrites are defined: four passes of ":0" -> ":", "::" -> ":0:"
// until none is left, then "0" after a final ":".
std::string OracleNormalizeIPv6Text(std::string_view text);

}  // namespace vantrel::test
