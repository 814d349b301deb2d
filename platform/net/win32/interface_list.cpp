#include "platform/net/interface_list.h"

// winsock2.h must come before windows.h (through win32_text.h) and iphlpapi.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/system/win32/win32_text.h"

#include <iphlpapi.h>

#include <cstring>
#include <new>
#include <string>

namespace vantrel::platform {

namespace {

// inet_ntop prints as the system does elsewhere, but leaves out the scope.
std::string AddressText(const SOCKADDR* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    auto v4 = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    if (::inet_ntop(AF_INET, &v4, text, sizeof text) == nullptr) return {};
    return text;
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  auto bytes = v6->sin6_addr;
  if (::inet_ntop(AF_INET6, &bytes, text, sizeof text) == nullptr) return {};
  std::string printed = text;
  if (v6->sin6_scope_id != 0) {
    printed += '%';
    printed += std::to_string(v6->sin6_scope_id);
  }
  return printed;
}

}  // namespace

std::vector<InterfaceAddress> InterfaceAddresses(InterfaceFamily family) noexcept {
  const ULONG wanted = family == InterfaceFamily::IPv4 ? AF_INET : AF_INET6;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // Out of memory while copying the list counts as a list that cannot be read.
  try {
    std::string buffer(16 * 1024, '\0');
    ULONG status = ERROR_BUFFER_OVERFLOW;
    // The list may grow between the calls; a few tries are enough.
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
      auto size = static_cast<ULONG>(buffer.size());
      status = ::GetAdaptersAddresses(
          wanted, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
      if (status == ERROR_BUFFER_OVERFLOW) buffer.resize(size);
    }
    if (status != ERROR_SUCCESS) return {};
    std::vector<InterfaceAddress> addresses;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
      for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
           unicast = unicast->Next) {
        const SOCKADDR* address = unicast->Address.lpSockaddr;
        if (address == nullptr || address->sa_family != wanted) continue;
        InterfaceAddress found;
        found.text = AddressText(address);
        if (found.text.empty()) continue;
        if (wanted == AF_INET) {
          const auto& v4 = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
          std::memcpy(found.bytes.data(), &v4, sizeof v4);
          found.interfaceIndex = adapter->IfIndex;
        } else {
          const auto& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
          std::memcpy(found.bytes.data(), &v6, sizeof v6);
          found.interfaceIndex = adapter->Ipv6IfIndex;
        }
        // The system draws a privacy address's suffix at random (an IPv4 link-local one's
        // too, which is no privacy address).
        found.temporary = wanted == AF_INET6 && unicast->SuffixOrigin == IpSuffixOriginRandom;
        found.deprecated = unicast->DadState == IpDadStateDeprecated;
        found.tentative = unicast->DadState == IpDadStateTentative ||
                          unicast->DadState == IpDadStateDuplicate ||
                          unicast->DadState == IpDadStateInvalid;
        addresses.push_back(std::move(found));
      }
    }
    return addresses;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace vantrel::platform
