#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// True when standard input is a terminal.
bool StandardInputIsTerminal();

// Shows `prompt` on standard error and reads one line from the terminal on standard input
// with echo off (the line end is not part of the result). Empty when the input ended.
std::optional<std::string> ReadHiddenLine(std::string_view prompt);

}  // namespace vantrel::platform
