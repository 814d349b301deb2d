#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "service/address_text.h"
#include "tests/support/address_oracle.h"

// The step-by-step scan is cubic in the length of a run, so longer inputs only slow the
// search down without reaching anything new.
constexpr std::size_t kMaxInput = 256;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (vantrel::AddressFamily family :
       {vantrel::AddressFamily::IPv4, vantrel::AddressFamily::IPv6}) {
    const std::string fast = vantrel::ExtractAddress(text, family);
    const std::string defined = vantrel::test::OracleExtractAddress(text, family);
    if (fast != defined) {
      std::cerr << vantrel::FamilyWord(family) << ": got \"" << fast << "\", defined \"" << defined
                << "\"\n";
      std::abort();
    }
  }
  if (vantrel::NormalizeIPv6Text(text) != vantrel::test::OracleNormalizeIPv6Text(text)) {
    std::cerr << "normalisation differs\n";
    std::abort();
  }
  return 0;
}
