#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// The bytes a Windows program of the original design meant by `utf8` when it stored them
// through the system's ANSI code page ("?" for a character the page lacks). Empty where the
// system has no ANSI code page (Linux).
std::optional<std::string> AnsiCodePageBytes(std::string_view utf8);

}  // namespace vantrel::platform
