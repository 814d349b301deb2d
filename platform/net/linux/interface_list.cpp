#include "platform/net/interface_list.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <new>
#include <string>

#include "platform/system/c_handle.h"

namespace vantrel::platform {

namespace {

using IfAddrsList = CHandle<ifaddrs, freeifaddrs>;

// inet_ntop prints as Windows does, but leaves out the scope.
std::string AddressText(const sockaddr& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return {};
    return text;
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
  if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return {};
  std::string printed = text;
  if (v6->sin6_scope_id != 0) {
    printed += '%';
    printed += std::to_string(v6->sin6_scope_id);
  }
  return printed;
}

}  // namespace

std::vector<std::string> InterfaceAddressTexts(InterfaceFamily family) noexcept {
  const int wanted = family == InterfaceFamily::IPv4 ? AF_INET : AF_INET6;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return {};
  const IfAddrsList list(raw);
  // Out of memory while copying the list counts as a list that cannot be read.
  try {
    std::vector<std::string> texts;
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != wanted) continue;
      std::string text = AddressText(*entry->ifa_addr);
      if (!text.empty()) texts.push_back(std::move(text));
    }
    return texts;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace vantrel::platform
