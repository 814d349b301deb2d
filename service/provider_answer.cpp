#include "service/provider_answer.h"

#include <array>
#include <cstddef>

namespace vantrel {

namespace {

constexpr std::array<std::string_view, 8> kLastingCodes{
    "badauth", "!donator", "notfqdn", "nohost", "numhost", "abuse", "badagent", "!yours"};
constexpr std::array<std::string_view, 2> kTroubleCodes{"911", "dnserr"};
// The whole answer of token-based providers that refuse an update.
constexpr std::string_view kBareRefusal = "KO";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The code of `codes` that `word` is, if any.
template <std::size_t N>
const std::string_view* FindCode(const std::array<std::string_view, N>& codes,
                                 std::string_view word) {
  for (const std::string_view& code : codes) {
    if (SameIgnoringCase(code, word)) return &code;
  }
  return nullptr;
}

}  // namespace

ProviderAnswer JudgeProviderAnswer(int status, std::string_view body) {
  if (status != 200) return {ProviderVerdict::Failed, {}};
  if (SameIgnoringCase(TrimBlanks(body), kBareRefusal)) {
    return {ProviderVerdict::Refused, std::string(kBareRefusal)};
  }
  // A lasting refusal of any host name outweighs the server's trouble with another.
  const std::string_view* trouble = nullptr;
  for (std::string_view rest = body; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = TrimBlanks(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::size_t word_end = 0;
    while (word_end < line.size() && !IsBlank(line[word_end])) ++word_end;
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
