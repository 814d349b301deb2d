#include "service/address_text.h"
#include "common/ascii.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel {

namespace {

struct FamilyRules {
  char separator;
  int separators;  // in an address
  unsigned base;
  unsigned max_value;  // of one field
  bool empty_middle;   // a field between two separators may be empty
};

constexpr FamilyRules kIPv4Rules{'.', 3, 10, 255, false};
constexpr FamilyRules kIPv6Rules{':', 7, 16, 0xFFFF, true};

// What each byte is to a family: a digit's value, the separator, or something else. A table,
// because the scan asks this of every byte of the text.
constexpr std::uint8_t kSeparator = 16;
constexpr std::uint8_t kOther = 17;

using ByteClasses = std::array<std::uint8_t, 256>;

constexpr ByteClasses MakeByteClasses(const FamilyRules& rules) {
  ByteClasses classes{};
  for (unsigned byte = 0; byte < classes.size(); ++byte) {
    std::uint8_t cls = kOther;
    if (byte >= '0' && byte <= '9') {
      cls = static_cast<std::uint8_t>(byte - '0');
    } else if (rules.base == 16 && byte >= 'a' && byte <= 'f') {
      cls = static_cast<std::uint8_t>(byte - 'a' + 10);
    } else if (rules.base == 16 && byte >= 'A' && byte <= 'F') {
      cls = static_cast<std::uint8_t>(byte - 'A' + 10);
    } else if (byte == static_cast<unsigned char>(rules.separator)) {
      cls = kSeparator;
    }
    classes[byte] = cls;
  }
  return classes;
}

constexpr ByteClasses kIPv4Classes = MakeByteClasses(kIPv4Rules);
constexpr ByteClasses kIPv6Classes = MakeByteClasses(kIPv6Rules);

struct Field {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool middle_ok = false;  // acceptable between two separators
  bool Empty() const { return begin == end; }
};

// The leftmost start in `field` whose tail is within range. Zeros before the significant
// digits do not count, so the walk goes left over them as far as they reach.
std::size_t LeftmostStart(std::string_view text, const Field& field, const FamilyRules& rules,
                          const ByteClasses& classes) {
  unsigned value = 0;
  unsigned place = 1;  // capped once beyond max_value
  std::size_t start = field.end;
  while (start > field.begin) {
    const unsigned digit = classes[static_cast<unsigned char>(text[start - 1])];
    if (digit != 0) {
      if (place > rules.max_value || value + digit * place > rules.max_value) break;
      value += digit * place;
    }
    if (place <= rules.max_value) place *= rules.base;
    --start;
  }
  return start;
}

// The end of the longest prefix of `field` within range; at least one digit long.
std::size_t LongestPrefixEnd(std::string_view text, const Field& field, const FamilyRules& rules,
                             const ByteClasses& classes) {
  unsigned value = 0;
  std::size_t end = field.begin;
  while (end < field.end) {
    value = value * rules.base + classes[static_cast<unsigned char>(text[end])];
    if (value > rules.max_value) break;
    ++end;
  }
  return end;
}

// Why one pass gives the defined result. A run of family characters is a row of fields
// (digit strings, possibly empty) between separators. A candidate cannot start on a
// separator (its first field would be empty, or it would begin with ":"), so it starts at a
// digit of some field i and, having exactly `separators` separators and a digit at its end,
// ends inside field i + separators. It is acceptable exactly when
// - the tail of field i from the start is within range; tails only shrink to the right, so
//   the acceptable starts of a field are those from its leftmost acceptable one on;
// - every field in between is acceptable as a whole;
// - the last field has a digit; prefixes only grow, and one digit is always within range,
//   so the longest acceptable end is the end of its longest prefix within range.
// The answer is therefore given by the first field i whose window qualifies. The pass keeps
// the last few fields and the number of acceptable middle fields in a row; apart from it,
// only the two outer fields of the answer are read again, once each. The cost grows
// linearly with the text however long its runs of digits (leading zeros are unlimited) or
// separators are.
//
// The family is a template argument so that the rules are constants in the loop.
template <AddressFamily kFamily>
std::string Scan(std::string_view text) {
  constexpr bool v4 = kFamily == AddressFamily::IPv4;
  constexpr const FamilyRules& rules = v4 ? kIPv4Rules : kIPv6Rules;
  constexpr const ByteClasses& classes = v4 ? kIPv4Classes : kIPv6Classes;
  constexpr auto window = static_cast<std::size_t>(rules.separators);
  const auto class_at = [&](std::size_t pos) {
    return classes[static_cast<unsigned char>(text[pos])];
  };

  // The last fields of the run, enough for the longest window, by index modulo their number.
  std::array<Field, kIPv6Rules.separators + 1> recent{};
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && class_at(pos) == kOther) ++pos;
    if (pos == text.size()) return {};

    // One run: fields until a byte that is not the family's, or the end.
    std::size_t fields = 0;         // completed in this run
    std::size_t middle_streak = 0;  // acceptable middle fields in a row, up to the last one
    while (true) {
      Field field{pos, pos, false};
      unsigned value = 0;  // capped just beyond max_value
      std::uint8_t cls = kOther;
      while (pos < text.size() && (cls = class_at(pos)) < kSeparator) {
        if (value <= rules.max_value) value = value * rules.base + cls;
        ++pos;
      }
      field.end = pos;
      field.middle_ok = (!field.Empty() || rules.empty_middle) && value <= rules.max_value;

      if (fields >= window && !field.Empty() && middle_streak >= window - 1) {
        const Field& first = recent[(fields - window) % recent.size()];
        if (!first.Empty()) {
          const std::size_t start = LeftmostStart(text, first, rules, classes);
          const std::size_t end = LongestPrefixEnd(text, field, rules, classes);
          const std::string_view found = text.substr(start, end - start);
          if constexpr (v4) {
            return std::string(found);
          } else {
            return NormalizeIPv6Text(AsciiLowered(found));
          }
        }
      }
      recent[fields % recent.size()] = field;
      middle_streak = field.middle_ok ? middle_streak + 1 : 0;
      if (pos == text.size() || cls != kSeparator) break;
      ++fields;
      ++pos;
    }
  }
}

}  // namespace

std::string ExtractAddress(std::string_view text, AddressFamily family) {
  return family == AddressFamily::IPv4 ? Scan<AddressFamily::IPv4>(text)
                                       : Scan<AddressFamily::IPv6>(text);
}

std::string NormalizeIPv6Text(std::string_view text) {
  // One pass that gives what the defining rewrites give: up to four zeros right after each
  // colon go, every group left empty between two colons becomes "0", and so does a group
  // left empty at the end.
  std::string normal;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos++];
    normal += c;
    if (c != ':') continue;
    for (int zeros = 0; zeros < 4 && pos < text.size() && text[pos] == '0'; ++zeros) ++pos;
    if (pos < text.size() && text[pos] == ':') normal += '0';
  }
  if (!normal.empty() && normal.back() == ':') normal += '0';
  return normal;
}

}  // namespace vantrel
