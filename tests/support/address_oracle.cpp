#include "tests/support/address_oracle.h"

#include <cstddef>

namespace vantrel::test {

namespace {

// One pass over the whole text, left to right, without overlaps.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.substr(pos, from.size()) == from) {
      result += to;
      pos += from.size();
    } else {
      result += text[pos++];
    }
  }
  return result;
}

// Whether the digits, leading zeros aside, are at most `max_significant` long and, at
// exactly that length, not above `max_text` (same-length texts compare like their values).
bool WithinRange(std::string_view digits, std::size_t max_significant, std::string_view max_text) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return true;
  const std::string_view significant = digits.substr(first);
  if (significant.size() != max_significant) return significant.size() < max_significant;
  return significant <= max_text;
}

// Every field between separators (empty ones too) passes `accept`.
template <typename Accept>
bool EveryField(std::string_view candidate, char separator, Accept accept) {
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = candidate.find(separator, begin);
    if (!accept(candidate.substr(begin, end - begin))) return false;
    if (end == std::string_view::npos) return true;
    begin = end + 1;
  }
}

bool AcceptIPv4(std::string_view candidate) {
  return EveryField(candidate, '.', [](std::string_view field) {
    return !field.empty() && WithinRange(field, 3, "255");
  });
}

bool AcceptIPv6(std::string_view candidate) {
  if (candidate.front() == ':' || candidate.back() == ':') return false;
  return EveryField(candidate, ':',
                    [](std::string_view group) { return WithinRange(group, 4, "ffff"); });
}

bool Allowed(char c, AddressFamily family) {
  if (c >= '0' && c <= '9') return true;
  if (family == AddressFamily::IPv4) return c == '.';
  return (c >= 'a' && c <= 'f') || c == ':';
}

}  // namespace

std::string OracleExtractAddress(std::string_view text, AddressFamily family) {
  const bool v4 = family == AddressFamily::IPv4;
  const char separator = v4 ? '.' : ':';
  const std::size_t needed = v4 ? 3 : 7;
  // Lowering the whole text once lowers every candidate taken from it.
  std::string lowered(text);
  if (!v4) {
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  for (std::size_t s = 0; s < text.size(); ++s) {
    std::string_view best;
    // The candidate one shorter passed the character and separator tests, so only its new
    // last character needs them; the rule below is applied to each candidate afresh.
    std::size_t separators = 0;
    for (std::size_t e = s; e < text.size(); ++e) {
      const std::string_view candidate = std::string_view(lowered).substr(s, e - s + 1);
      if (!Allowed(lowered[e], family)) break;
      if (lowered[e] == separator) ++separators;
      if (separators > needed) break;
      if (separators < needed) continue;
      if (v4 ? AcceptIPv4(candidate) : AcceptIPv6(candidate)) best = candidate;
    }
    if (!best.empty()) return v4 ? std::string(best) : OracleNormalizeIPv6Text(best);
  }
  return {};
}

std::string OracleNormalizeIPv6Text(std::string_view text) {
  std::string result(text);
  for (int pass = 0; pass < 4; ++pass) result = ReplaceAll(result, ":0", ":");
  while (result.find("::") != std::string::npos) result = ReplaceAll(result, "::", ":0:");
  if (!result.empty() && result.back() == ':') result += '0';
  return result;
}

}  // namespace vantrel::test
