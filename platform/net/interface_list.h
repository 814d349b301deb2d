#pragma once

#include <string>
#include <vector>

namespace vantrel::platform {

enum class InterfaceFamily { IPv4, IPv6 };

// The addresses of the family on all of the host's interfaces, read afresh from the kernel
// on every call, each as text the way Windows prints it: dotted decimal, or lower-case hex
// with "::" for the longest run of zero groups and "%" + the scope number for a scoped
// (link-local) address. Nothing is filtered out and there is no limit on their number.
// Empty when the list cannot be read.
std::vector<std::string> InterfaceAddressTexts(InterfaceFamily family) noexcept;

}  // namespace vantrel::platform
