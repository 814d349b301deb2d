#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>

#include "platform/net/interface_list.h"
#include "service/address_text.h"
#include "service/stable_address.h"
#include "service/vantrel_service.h"

namespace vantrel {

namespace {

platform::InterfaceFamily InterfaceFamilyOf(AddressFamily family) {
  constexpr std::array<platform::InterfaceFamily, kAddressFamilies.size()> kInterfaceFamilies{
      platform::InterfaceFamily::IPv4, platform::InterfaceFamily::IPv6};
  return kInterfaceFamilies[FamilyIndex(family)];
}

}  // namespace

bool TVantrelService::GetLocalAddress(std::string_view address, AddressFamily family) {
  // Asked afresh every time: the answer has to reflect the interfaces as they are now.
  const std::vector<std::string> texts = platform::InterfaceAddressTexts(InterfaceFamilyOf(family));
  // Out of memory while comparing is a failure like any other: the answer is false.
  try {
    return std::any_of(texts.begin(), texts.end(), [address](const std::string& text) {
      return NormalizeIPv6Text(text) == address;
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TVantrelService::PreferStableAddress(AddressFamily family, FamilyPass& pass) {
  if (pass.learned.empty()) return;
  std::optional<std::string> stable =
      StableAddressFor(pass.learned, platform::InterfaceAddresses(InterfaceFamilyOf(family)));
  if (!stable) return;
  WriteLog(std::string(FamilyWord(family)) + " address " + pass.learned +
               " is a temporary address of this machine; using the stable address " + *stable +
               " of the same interface and prefix",
           MessageLevel::Event);
  pass.temporary = std::exchange(pass.learned, std::move(*stable));
}

}  // namespace vantrel
