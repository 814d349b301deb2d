#include "platform/net/interface_list.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/system/linux/unique_fd.h"

namespace vantrel::platform {

namespace {

// The kernel sends a dump in parts of at most a few pages; each part is read whole.
constexpr std::size_t kPartSize = 64 * 1024;
// A dump the kernel marks as interrupted (the list changed meanwhile) is asked for again.
constexpr int kDumpAttempts = 3;

// As getifaddrs and Windows print it: a link-local address carries its interface as scope.
std::string AddressText(int family, const std::uint8_t* bytes, std::uint32_t index) {
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(family, bytes, text, sizeof text) == nullptr) return {};
  std::string printed = text;
  if (family == AF_INET6) {
    in6_addr address;
    std::memcpy(&address, bytes, sizeof address);
    if (IN6_IS_ADDR_LINKLOCAL(&address) || IN6_IS_ADDR_MC_LINKLOCAL(&address)) {
      printed += '%';
      printed += std::to_string(index);
    }
  }
  return printed;
}

// The netlink macros cast the C way, which the build refuses: the same steps, typed.
template <typename T>
const T* At(const void* base, std::size_t offset) {
  return reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(base) + offset);
}

// One RTM_NEWADDR message as an address of `family`; none when it holds no usable address.
std::optional<InterfaceAddress> AddressOf(const nlmsghdr& header, int family) {
  const std::size_t header_size = NLMSG_ALIGN(sizeof(nlmsghdr));
  const std::size_t message_size = NLMSG_ALIGN(sizeof(ifaddrmsg));
  if (header.nlmsg_len < header_size + message_size) return std::nullopt;
  const auto* message = At<ifaddrmsg>(&header, header_size);
  if (message->ifa_family != family) return std::nullopt;
  const std::size_t size = family == AF_INET ? 4 : 16;
  const std::uint8_t* address = nullptr;
  const std::uint8_t* local = nullptr;
  std::uint32_t flags = message->ifa_flags;
  for (std::size_t offset = header_size + message_size;
       offset + sizeof(rtattr) <= header.nlmsg_len;) {
    const auto* attribute = At<rtattr>(&header, offset);
    if (attribute->rta_len < sizeof(rtattr) || offset + attribute->rta_len > header.nlmsg_len) {
      break;
    }
    const auto* data = At<std::uint8_t>(attribute, RTA_ALIGN(sizeof(rtattr)));
    const std::size_t data_size = attribute->rta_len - RTA_ALIGN(sizeof(rtattr));
    if (attribute->rta_type == IFA_ADDRESS && data_size == size) address = data;
    if (attribute->rta_type == IFA_LOCAL && data_size == size) local = data;
    if (attribute->rta_type == IFA_FLAGS && data_size == sizeof flags) {
      std::memcpy(&flags, data, sizeof flags);  // all of the flags; the header has eight
    }
    offset += RTA_ALIGN(attribute->rta_len);
  }
  // The interface's own address: the local one where a point-to-point link names both ends.
  if (local != nullptr) address = local;
  if (address == nullptr) return std::nullopt;
  InterfaceAddress found;
  found.text = AddressText(family, address, message->ifa_index);
  if (found.text.empty()) return std::nullopt;
  std::memcpy(found.bytes.data(), address, size);
  found.interfaceIndex = message->ifa_index;
  found.temporary = (flags & IFA_F_TEMPORARY) != 0;
  found.deprecated = (flags & IFA_F_DEPRECATED) != 0;
  found.tentative = (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) != 0;
  return found;
}

enum class DumpEnd { Complete, Interrupted, Failed };

// Asks the kernel for every address of `family` and adds them to `addresses`.
DumpEnd DumpAddresses(int family, std::vector<InterfaceAddress>& addresses) {
  const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!socket.Valid()) return DumpEnd::Failed;
  struct {
    nlmsghdr header;
    ifaddrmsg message;
  } request{};
  request.header.nlmsg_len = static_cast<std::uint32_t>(sizeof request);
  request.header.nlmsg_type = RTM_GETADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.message.ifa_family = static_cast<unsigned char>(family);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(socket.Get(), &request, request.header.nlmsg_len, 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
    return DumpEnd::Failed;
  }

  std::vector<std::uint8_t> part(kPartSize);
  bool interrupted = false;
  for (;;) {
    iovec buffer{part.data(), part.size()};
    msghdr received{};
    received.msg_iov = &buffer;
    received.msg_iovlen = 1;
    const ssize_t count = ::recvmsg(socket.Get(), &received, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0 || (received.msg_flags & MSG_TRUNC) != 0) return DumpEnd::Failed;
    const auto received_size = static_cast<std::size_t>(count);
    for (std::size_t offset = 0; offset + sizeof(nlmsghdr) <= received_size;) {
      const auto* header = At<nlmsghdr>(part.data(), offset);
      if (header->nlmsg_len < sizeof(nlmsghdr) || offset + header->nlmsg_len > received_size) {
        return DumpEnd::Failed;
      }
      offset += NLMSG_ALIGN(header->nlmsg_len);
      if (header->nlmsg_seq != request.header.nlmsg_seq) continue;
      if ((header->nlmsg_flags & NLM_F_DUMP_INTR) != 0) interrupted = true;
      if (header->nlmsg_type == NLMSG_DONE) {
        return interrupted ? DumpEnd::Interrupted : DumpEnd::Complete;
      }
      if (header->nlmsg_type == NLMSG_ERROR) return DumpEnd::Failed;
      if (header->nlmsg_type != RTM_NEWADDR) continue;
      if (std::optional<InterfaceAddress> address = AddressOf(*header, family)) {
        addresses.push_back(std::move(*address));
      }
    }
  }
}

}  // namespace

std::vector<InterfaceAddress> InterfaceAddresses(InterfaceFamily family) noexcept {
  const int wanted = family == InterfaceFamily::IPv4 ? AF_INET : AF_INET6;
  // Out of memory while copying the list counts as a list that cannot be read.
  try {
    for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
      std::vector<InterfaceAddress> addresses;
      const DumpEnd end = DumpAddresses(wanted, addresses);
      if (end == DumpEnd::Complete) return addresses;
      if (end == DumpEnd::Failed) return {};
    }
    return {};  // changed under every reading
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace vantrel::platform
