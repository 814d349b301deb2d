#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// `url` as the log and the administration show it, with its secrets replaced by "***":
// - the password of the user-info part, from the first ":" after "//" to the last "@" before
//   the query or fragment (a password written plainly may hold "/", "?", "#" and "@");
// - the value of every query parameter whose name holds "pass", "pwd", "token", "key" or
//   "secret" in any letter case, as many providers take their secret there.
// Everything else is kept as it is. Only what is shown is masked, never what is sent.
std::string MaskUrlSecrets(std::string_view url);

// `text` with every URL in it (a word holding "://") masked as MaskUrlSecrets does.
std::string MaskUrlsInText(std::string_view text);

}  // namespace vantrel
