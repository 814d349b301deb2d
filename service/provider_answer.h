#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// What the provider's answer to an update call means.
enum class ProviderVerdict {
  Accepted,       // status 200 and no refusal code in the body
  Failed,         // no usable answer, or a status other than 200
  Refused,        // a refusal that repeating the same request cannot change
  ServerTrouble,  // the provider's own trouble: worth trying again later, not at once
};

struct ProviderAnswer {
  ProviderVerdict verdict = ProviderVerdict::Failed;
  std::string code;  // Refused and ServerTrouble: the refusal code, as this program spells it
};

// Judges the answer to an update call. `status` is 0 when no whole answer came. Most
// providers answer 200 with one line per host name, "good <address>", "nochg <address>" or a
// code; a line whose first word (any letter case, blanks around it ignored) is a refusal code
// makes the update a refusal, and so does a body that is just "KO". Any other 200 body,
// empty included, is a success, as providers answering otherwise rely on.
ProviderAnswer JudgeProviderAnswer(int status, std::string_view body);

}  // namespace vantrel
