#include "service/address_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "tests/support/address_oracle.h"

namespace vantrel {
namespace {

using test::OracleExtractAddress;
using test::OracleNormalizeIPv6Text;

constexpr AddressFamily kV4 = AddressFamily::IPv4;
constexpr AddressFamily kV6 = AddressFamily::IPv6;

// Non-printable bytes shown as \xNN so a failing input can be pasted back into a test.
std::string Printable(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    }
  }
  return shown;
}

struct ExtractCase {
  AddressFamily family;
  std::string text;
  std::string expected;
};

TEST(ExtractAddressTest, FindsTheFirstAddressAsDefined) {
  const ExtractCase cases[] = {
      {kV4, "Your IP: 198.51.100.23", "198.51.100.23"},
      {kV4, "203.0.113.5\r\n", "203.0.113.5"},
      {kV4, "12.34.56.78:8080", "12.34.56.78"},
      {kV4, "10.0.0.1.2.3.4", "10.0.0.1"},
      {kV4, "999.1.2.3", "99.1.2.3"},
      {kV4, "256.1.2.3 and 10.0.0.1", "56.1.2.3"},
      {kV4, "a311.22.33.44", "11.22.33.44"},
      {kV4, "1.2.3.4567", "1.2.3.45"},
      {kV4, "192.0.2.999", "192.0.2.99"},
      {kV4, "010.001.002.003", "010.001.002.003"},
      {kV4, "0.0.0.0", "0.0.0.0"},
      {kV4, "1..2.3.4", ""},
      {kV4, ".1.2.3", ""},
      {kV4, "1.2.3", ""},
      {kV4, "12345", ""},
      {kV4, "", ""},
      // A field rejected in the middle moves the start past it, not to the next address.
      {kV4, "1.2.300.4.5.6.7", "00.4.5.6"},
      {kV4, "1.2.3.\xC2\xB9 9.8.7.6", "9.8.7.6"},
      {kV6, "2a02:8109:9a40:1b2c:d4e5:f6a7:b8c9:d0e1.", "2a02:8109:9a40:1b2c:d4e5:f6a7:b8c9:d0e1"},
      {kV6, "[2001:db8:1:2:3:4:5:6]", "2001:db8:1:2:3:4:5:6"},
      {kV6, "2001:DB8:0:0:8:800:200C:417A", "2001:db8:0:0:8:800:200c:417a"},
      {kV6, "2001:db8::1 and fe80::1", ""},
      {kV6, "2001:db8:1:2:3:4:5:6:7", "2001:db8:1:2:3:4:5:6"},
      {kV6, "2001:db8:1:2:3:4:5:12345", "2001:db8:1:2:3:4:5:1234"},
      {kV6, "2001:db8:0:0:0:0:0:1", "2001:db8:0:0:0:0:0:1"},
      {kV6, "0001:0db8:0:0:0:0:0:1", "0001:db8:0:0:0:0:0:1"},
      {kV6, "192.0.2.7", ""},
      {kV6, "", ""},
      // Empty groups inside are allowed and written "0"; at either end they are not.
      {kV6, "1:::::::8", "1:0:0:0:0:0:0:8"},
      {kV6, ":1:2:3:4:5:6:7", ""},
      {kV6, "1:2:3:4:5:6:7:", ""},
      {kV6, "g1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {kV6, "12345:1:2:3:4:5:6:7", "2345:1:2:3:4:5:6:7"},
  };
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(std::string(FamilyWord(c.family)) + " \"" + Printable(c.text) + "\"");
    EXPECT_EQ(ExtractAddress(c.text, c.family), c.expected);
    EXPECT_EQ(OracleExtractAddress(c.text, c.family), c.expected) << "oracle";
  }
}

TEST(ExtractAddressTest, LeadingZerosAreUnlimited) {
  const std::string zeros(100000, '0');
  EXPECT_EQ(ExtractAddress("x" + zeros + "1.2.3." + zeros + "4", kV4),
            zeros + "1.2.3." + zeros + "4");
  EXPECT_EQ(ExtractAddress(std::string(100000, '9') + ".1.2.3", kV4), "99.1.2.3");
  // The first group keeps its zeros; the others lose four each.
  EXPECT_EQ(ExtractAddress(zeros + "1:2:3:4:5:6:7:" + zeros + "ffff", kV6),
            zeros + "1:2:3:4:5:6:7:" + zeros.substr(4) + "ffff");
  // A long run in which no window of fields qualifies, then an address.
  std::string run;
  for (int i = 0; i < 50000; ++i) run += "1.1..";
  EXPECT_EQ(ExtractAddress(run + " 7.7.7.7", kV4), "7.7.7.7");
}

TEST(NormalizeIPv6TextTest, StripsZerosAndFillsEmptyGroups) {
  const std::pair<std::string, std::string> cases[] = {
      {"2001:0db8:85a3:08d3:1319:8a2e:0370:7348", "2001:db8:85a3:8d3:1319:8a2e:370:7348"},
      {"fe80:0000:0000:0000:0202:b3ff:fe1e:8329", "fe80:0:0:0:202:b3ff:fe1e:8329"},
      {"2001:db8:1:2:3:4:5:0000", "2001:db8:1:2:3:4:5:0"},
      {"2001:db8::1", "2001:db8:0:1"},
      {"192.0.2.7", "192.0.2.7"},
      {"", ""},
      {"::", ":0:0"},
      {"1:000001:2", "1:01:2"},
      {"fe80::1%2", "fe80:0:1%2"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(NormalizeIPv6Text(input), expected) << "input \"" << input << "\"";
    EXPECT_EQ(OracleNormalizeIPv6Text(input), expected) << "oracle, input \"" << input << "\"";
  }
}

// Random texts made mostly of what addresses are made of: either loose characters, or rows of
// fields near the edges of the rules (empty, out of range, leading zeros, upper case) with a
// separator now and then doubled or replaced, so that accepted and nearly accepted
// candidates are both frequent.
class AddressTextGenerator {
 public:
  explicit AddressTextGenerator(std::uint32_t seed) : random_(seed) {}

  std::string Next() {
    std::string text;
    if (Below(3) == 0) {
      for (std::size_t n = Below(24); n > 0; --n) text += Loose();
      return text;
    }
    const bool v4 = Below(2) == 0;
    const char separator = v4 ? '.' : ':';
    if (Below(2) == 0) text += Loose();
    const std::size_t fields = v4 ? 3 + Below(5) : 6 + Below(6);
    for (std::size_t i = 0; i < fields; ++i) {
      if (i > 0) {
        const std::size_t pick = Below(20);
        text += pick == 0 ? Loose() : separator;
        if (pick == 1) text += separator;
      }
      text += v4 ? kV4Fields[Below(kV4Fields.size())] : kV6Fields[Below(kV6Fields.size())];
    }
    if (Below(2) == 0) text += Loose();
    return text;
  }

 private:
  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }
  char Loose() { return kChars[Below(kChars.size())]; }

  static constexpr std::array<char, 24> kChars = {'0', '1', '2',  '5', '9',    '.',    '.', ':',
                                                  ':', 'a', 'f',  'A', 'F',    'g',    'G', ' ',
                                                  '[', ']', '\n', '%', '\xff', '\xc1', '.', ':'};
  static constexpr std::array<const char*, 16> kV4Fields = {
      "",      "0",   "1",   "9",    "25", "255", "256", "0255",
      "00256", "999", "000", "1234", "7",  "10",  "200", "01"};
  static constexpr std::array<const char*, 12> kV6Fields = {
      "", "0", "f", "1a", "db8", "ffff", "FfFf", "10000", "0ffff", "12345", "0000", "2001"};

  std::mt19937 random_;
};

TEST(ExtractAddressTest, AgreesWithTheDefiningScanOnRandomTexts) {
  constexpr std::uint32_t kSeed = 20240611;
  constexpr int kTexts = 1'000'000;
  AddressTextGenerator generator(kSeed);
  int differences = 0;
  std::array<int, 2> found{};  // by family
  for (int i = 0; i < kTexts && differences < 5; ++i) {
    const std::string text = generator.Next();
    for (AddressFamily family : {kV4, kV6}) {
      const std::string fast = ExtractAddress(text, family);
      const std::string slow = OracleExtractAddress(text, family);
      if (!slow.empty()) ++found[family == kV4 ? 0 : 1];
      if (fast != slow) {
        ++differences;
        ADD_FAILURE() << FamilyWord(family) << " \"" << Printable(text) << "\": \"" << fast
                      << "\", defined \"" << slow << "\"";
      }
    }
  }
  std::printf("%d texts (seed %u): %d with an IPv4 address, %d with an IPv6 address\n", kTexts,
              kSeed, found[0], found[1]);
  // The corpus is only worth something if it holds addresses of both families often enough.
  EXPECT_GT(found[0], kTexts / 20);
  EXPECT_GT(found[1], kTexts / 20);
}

TEST(NormalizeIPv6TextTest, AgreesWithTheDefiningRewritesOnRandomTexts) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(0, 16);
  std::uniform_int_distribution<std::size_t> pick(0, 4);
  constexpr char kChars[] = {':', ':', '0', '0', '1'};
  for (int i = 0; i < 200'000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += kChars[pick(random)];
    ASSERT_EQ(NormalizeIPv6Text(text), OracleNormalizeIPv6Text(text)) << "input \"" << text << "\"";
  }
}

}  // namespace
}  // namespace vantrel
