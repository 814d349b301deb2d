#include "service/stable_address.h"

#include <algorithm>
#include <charconv>

namespace vantrel {

namespace {

constexpr std::size_t kGroups = 8;
// The network part shared by the addresses of one link.
constexpr std::size_t kPrefixBytes = 8;

// The bytes of an address written in eight groups of one to four hex digits, as ExtractAddress
// and the stored addresses write it; none for any other text.
std::optional<std::array<std::uint8_t, 16>> EightGroupBytes(std::string_view text) {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t start = 0;
  for (std::size_t group = 0; group < kGroups; ++group) {
    const std::size_t end = group + 1 < kGroups ? text.find(':', start) : text.size();
    if (end == std::string_view::npos || end == start || end - start > 4) return std::nullopt;
    unsigned value = 0;
    const char* first = text.data() + start;
    const auto [stop, error] = std::from_chars(first, text.data() + end, value, 16);
    if (error != std::errc() || stop != text.data() + end) return std::nullopt;
    bytes[2 * group] = static_cast<std::uint8_t>(value >> 8);
    bytes[2 * group + 1] = static_cast<std::uint8_t>(value & 0xFF);
    start = end + 1;
  }
  return bytes;
}

// What keeps an address of the same link from standing in for the temporary one, and why.
struct Unfit {
  bool (*applies)(const platform::InterfaceAddress&);
  const char* reason;
};
constexpr Unfit kUnfit[] = {
    {[](const platform::InterfaceAddress& a) { return a.temporary; },
     "a privacy address too: it goes within days"},
    {[](const platform::InterfaceAddress& a) { return a.deprecated; },
     "being phased out: new connections no longer use it"},
    {[](const platform::InterfaceAddress& a) { return a.tentative; },
     "duplicate address detection has not passed: it may belong to another host"},
};

bool Fit(const platform::InterfaceAddress& address) {
  return std::none_of(std::begin(kUnfit), std::end(kUnfit),
                      [&address](const Unfit& unfit) { return unfit.applies(address); });
}

bool SamePrefix(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b) {
  return std::equal(a.begin(), a.begin() + kPrefixBytes, b.begin());
}

}  // namespace

std::string EightGroupText(const std::array<std::uint8_t, 16>& bytes) {
  std::string text;
  for (std::size_t group = 0; group < kGroups; ++group) {
    if (group > 0) text += ':';
    const unsigned value = (unsigned{bytes[2 * group]} << 8) | bytes[2 * group + 1];
    char digits[4];
    text.append(digits, std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr);
  }
  return text;
}

std::optional<std::string> StableAddressFor(
    std::string_view learned, const std::vector<platform::InterfaceAddress>& addresses) {
  const std::optional<std::array<std::uint8_t, 16>> wanted = EightGroupBytes(learned);
  if (!wanted) return std::nullopt;
  const auto temporary = std::find_if(
      addresses.begin(), addresses.end(),
      [&](const platform::InterfaceAddress& a) { return a.temporary && a.bytes == *wanted; });
  if (temporary == addresses.end()) return std::nullopt;
  const auto stable =
      std::find_if(addresses.begin(), addresses.end(), [&](const platform::InterfaceAddress& a) {
        return a.interfaceIndex == temporary->interfaceIndex && SamePrefix(a.bytes, *wanted) &&
               Fit(a);
      });
  if (stable == addresses.end()) return std::nullopt;
  return EightGroupText(stable->bytes);
}

}  // namespace vantrel
