#include "platform/net/interface_list.h"

#include <new>

namespace vantrel::platform {

std::vector<std::string> InterfaceAddressTexts(InterfaceFamily family) noexcept {
  std::vector<InterfaceAddress> addresses = InterfaceAddresses(family);
  // Out of memory while copying the texts counts as a list that cannot be read.
  try {
    std::vector<std::string> texts;
    texts.reserve(addresses.size());
    for (InterfaceAddress& address : addresses) texts.push_back(std::move(address.text));
    return texts;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace vantrel::platform
