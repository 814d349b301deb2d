#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// How many bytes of a peer's text a log line holds at most.
inline constexpr std::size_t kNetworkTextLimit = 200;

// `text` with its control characters written out, so that it stays on one line and cannot
// steer a terminal: "\r", "\n", "\t", "\x1b" and the like, C1 controls as "\u009b", and bytes
// that are not UTF-8 as "\xff". Everything else is kept.
std::string EscapeControlCharacters(std::string_view text);

// Text that came from the network (a body, a status line, an error that quotes one), as a
// log line holds it: escaped as above and at most kNetworkTextLimit bytes; longer text is cut
// at a character and ends in "… (N bytes)", N being the length of what was received.
std::string NetworkTextForLog(std::string_view text);

}  // namespace vantrel
