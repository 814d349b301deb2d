// Which address stands in for a temporary IPv6 address the check learned: the rule over an
// interface list written out as the system would give it.
#include "service/stable_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using platform::InterfaceAddress;

// An address of 2001:db8:1:P::/64 whose last group is `last`, on interface `index`.
InterfaceAddress Address(std::uint8_t prefix, std::uint16_t last, std::uint32_t index = 2) {
  InterfaceAddress address;
  address.bytes = {0x20,
                   0x01,
                   0x0d,
                   0xb8,
                   0x00,
                   0x01,
                   0x00,
                   prefix,
                   0x00,
                   0x00,
                   0x00,
                   0x00,
                   0x00,
                   0x00,
                   static_cast<std::uint8_t>(last >> 8),
                   static_cast<std::uint8_t>(last & 0xFF)};
  address.interfaceIndex = index;
  return address;
}
InterfaceAddress Temporary(std::uint8_t prefix, std::uint16_t last, std::uint32_t index = 2) {
  InterfaceAddress address = Address(prefix, last, index);
  address.temporary = true;
  return address;
}
InterfaceAddress Deprecated(InterfaceAddress address) {
  address.deprecated = true;
  return address;
}
InterfaceAddress Tentative(InterfaceAddress address) {
  address.tentative = true;
  return address;
}

TEST(StableAddress, TakesTheFirstUsableStableAddressOfTheSameInterfaceAndPrefix) {
  struct Case {
    const char* name;
    std::string learned;
    std::vector<InterfaceAddress> list;
    std::optional<std::string> stable;
  };
  const std::string temporary = "2001:db8:1:2:0:0:0:abcd";
  const Case cases[] = {
      {"the stable one beside it",
       temporary,
       {Address(2, 0x10), Temporary(2, 0xabcd)},
       "2001:db8:1:2:0:0:0:10"},
      {"listed after it",
       temporary,
       {Temporary(2, 0xabcd), Address(2, 0xff00)},
       "2001:db8:1:2:0:0:0:ff00"},
      {"another temporary one is no stand-in",
       temporary,
       {Temporary(2, 0x1234), Temporary(2, 0xabcd), Address(2, 0x10)},
       "2001:db8:1:2:0:0:0:10"},
      {"a deprecated one is passed over",
       temporary,
       {Deprecated(Address(2, 0x10)), Temporary(2, 0xabcd), Address(2, 0x11)},
       "2001:db8:1:2:0:0:0:11"},
      {"only a deprecated one",
       temporary,
       {Deprecated(Address(2, 0x10)), Temporary(2, 0xabcd)},
       std::nullopt},
      {"only a tentative one",
       temporary,
       {Tentative(Address(2, 0x10)), Temporary(2, 0xabcd)},
       std::nullopt},
      {"another interface", temporary, {Address(2, 0x10, 3), Temporary(2, 0xabcd)}, std::nullopt},
      {"another prefix", temporary, {Address(3, 0x10), Temporary(2, 0xabcd)}, std::nullopt},
      {"the learned address is stable",
       "2001:db8:1:2:0:0:0:10",
       {Address(2, 0x10), Address(2, 0x11)},
       std::nullopt},
      {"the learned address is not this machine's",
       "2001:db8:1:2:0:0:0:beef",
       {Address(2, 0x10), Temporary(2, 0xabcd)},
       std::nullopt},
      {"text not in eight groups",
       "2001:db8:1:2::abcd",
       {Address(2, 0x10), Temporary(2, 0xabcd)},
       std::nullopt},
      {"an IPv4 address", "192.0.2.7", {Address(2, 0x10), Temporary(2, 0xabcd)}, std::nullopt},
      {"no address", "", {Address(2, 0x10), Temporary(2, 0xabcd)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StableAddressFor(c.learned, c.list), c.stable);
  }
}

}  // namespace
}  // namespace vantrel
