#include "service/provider_answer.h"
#include "common/ascii.h"

#include <array>
#include <cstddef>

namespace vantrel {

namespace {

constexpr std::array<std::string_view, 8> kLastingCodes{
    "badauth", "!donator", "notfqdn", "nohost", "numhost", "abuse", "badagent", "!yours"};
constexpr std::array<std::string_view, 2> kTroubleCodes{"911", "dnserr"};
// The whole answer of token-based providers that refuse an update.
constexpr std::string_view kBareRefusal = "KO";

// The code of `codes` that `word` is, if any.
template <std::size_t N>
const std::string_view* FindCode(const std::array<std::string_view, N>& codes,
                                 std::string_view word) {
  for (const std::string_view& code : codes) {
    if (EqualsIgnoringCase(code, word)) return &code;
  }
  return nullptr;
}

}  // namespace

ProviderAnswer JudgeProviderAnswer(int status, std::string_view body) {
  if (status != 200) return {ProviderVerdict::Failed, {}};
  if (EqualsIgnoringCase(TrimmedBlanks(body), kBareRefusal)) {
    return {ProviderVerdict::Refused, std::string(kBareRefusal)};
  }
  // A lasting refusal of any host name outweighs the server's trouble with another.
  const std::string_view* trouble = nullptr;
  for (std::string_view rest = body; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = TrimmedBlanks(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::size_t word_end = 0;
    while (word_end < line.size() && !IsAsciiBlank(line[word_end])) ++word_end;
    const std::string_view word = line.substr(0, word_end);
    if (const std::string_view* code = FindCode(kLastingCodes, word)) {
      return {ProviderVerdict::Refused, std::string(*code)};
    }
    if (trouble == nullptr) trouble = FindCode(kTroubleCodes, word);
  }
  if (trouble != nullptr) return {ProviderVerdict::ServerTrouble, std::string(*trouble)};
  return {ProviderVerdict::Accepted, {}};
}

}  // namespace vantrel
