#include <algorithm>
#include <array>
#include <new>

#include "platform/net/interface_list.h"
#include "service/address_text.h"
#include "service/vantrel_service.h"

namespace vantrel {

bool TVantrelService::GetLocalAddress(std::string_view address, AddressFamily family) {
  constexpr std::array<platform::InterfaceFamily, kAddressFamilies.size()> kInterfaceFamilies{
      platform::InterfaceFamily::IPv4, platform::InterfaceFamily::IPv6};
  const platform::InterfaceFamily wanted = kInterfaceFamilies[FamilyIndex(family)];
  // Asked afresh every time: the answer has to reflect the interfaces as they are now.
  const std::vector<std::string> texts = platform::InterfaceAddressTexts(wanted);
  // Out of memory while comparing is a failure like any other: the answer is false.
  try {
    return std::any_of(texts.begin(), texts.end(), [address](const std::string& text) {
      return NormalizeIPv6Text(text) == address;
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vantrel
