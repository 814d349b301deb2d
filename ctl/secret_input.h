#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace vantrel::ctl {

// A password or token, never taken from the command line: typed twice without echo after
// `prompt` on a terminal, or one line from a pipe or file (its line end taken off). None, and
// why told on `err` ("no `noun` given; nothing stored"), when nothing usable came.
std::optional<std::string> ReadSecret(const std::string& noun, const std::string& prompt,
                                      std::istream& in, std::ostream& err);

}  // namespace vantrel::ctl
