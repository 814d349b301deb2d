// The interface list against the kernel's own lists, and the stable IPv6 address in place of
// a temporary one end to end. The latter runs only as ctest's
// stable_address_linux_test.InNamespace: as root in a network namespace of its own, gone with the
// test however it ends, whose veth device v0 carries 2001:db8:1:2::10/64 with "mngtmpaddr" under
// use_tempaddr 2, so that the kernel makes a temporary address of that prefix beside it.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/settings_store.h"
#include "platform/net/interface_list.h"
#include "platform/system/c_handle.h"
#include "tests/support/child_process.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/vantrelctl_run.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using platform::InterfaceAddress;
using platform::InterfaceFamily;

// A line of /proc/net/if_inet6: the kernel's list of IPv6 addresses with their flags.
struct KernelAddress {
  std::string hex;  // 32 hex digits
  std::uint32_t index = 0;
  unsigned flags = 0;  // IFA_F_*: 0x01 temporary, 0x08 DAD failed, 0x20 deprecated, 0x40 tentative
};

std::vector<KernelAddress> KernelIPv6Addresses() {
  std::vector<KernelAddress> addresses;
  std::ifstream list("/proc/net/if_inet6");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    KernelAddress address;
    unsigned prefix = 0;
    unsigned scope = 0;
    fields >> address.hex >> std::hex >> address.index >> prefix >> scope >> address.flags;
    if (fields) addresses.push_back(address);
  }
  return addresses;
}

std::string Hex(const std::array<std::uint8_t, 16>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

// 32 hex digits as eight groups without leading zeros, as the service writes an address.
std::string EightGroups(const std::string& hex) {
  std::string text;
  for (std::size_t group = 0; group < 8; ++group) {
    if (group > 0) text += ':';
    std::ostringstream digits;
    digits << std::hex << std::stoul(hex.substr(4 * group, 4), nullptr, 16);
    text += digits.str();
  }
  return text;
}

// The texts getifaddrs gives for IPv4, in its order.
std::vector<std::string> GetifaddrsIPv4() {
  ifaddrs* raw = nullptr;
  EXPECT_EQ(getifaddrs(&raw), 0);
  const platform::CHandle<ifaddrs, freeifaddrs> list(raw);
  std::vector<std::string> texts;
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
              sizeof text);
    texts.emplace_back(text);
  }
  return texts;
}

// Every address with its interface and flags, as the kernel's own lists give them.
TEST(InterfaceList, AgreesWithTheKernelsOwnLists) {
  EXPECT_EQ(platform::InterfaceAddressTexts(InterfaceFamily::IPv4), GetifaddrsIPv4());

  const std::vector<InterfaceAddress> ours = platform::InterfaceAddresses(InterfaceFamily::IPv6);
  const std::vector<KernelAddress> kernel = KernelIPv6Addresses();
  ASSERT_EQ(ours.size(), kernel.size());
  for (const KernelAddress& expected : kernel) {
    SCOPED_TRACE(expected.hex);
    const auto found = std::find_if(ours.begin(), ours.end(), [&](const InterfaceAddress& a) {
      return Hex(a.bytes) == expected.hex && a.interfaceIndex == expected.index;
    });
    ASSERT_NE(found, ours.end());
    EXPECT_EQ(found->temporary, (expected.flags & 0x01) != 0);
    EXPECT_EQ(found->deprecated, (expected.flags & 0x20) != 0);
    EXPECT_EQ(found->tentative, (expected.flags & 0x48) != 0);
  }
}

constexpr char kStableHex[] = "20010db8000100020000000000000010";  // 2001:db8:1:2::10
constexpr char kStable[] = "2001:db8:1:2:0:0:0:10";

// The temporary address the kernel made beside the stable one, once both passed duplicate
// address detection; "" until then.
std::string ReadyTemporaryHex() {
  const std::vector<KernelAddress> kernel = KernelIPv6Addresses();
  const auto ready = [](const KernelAddress& a) { return (a.flags & 0x48) == 0; };
  const bool stable_ready = std::any_of(kernel.begin(), kernel.end(), [&](const KernelAddress& a) {
    return a.hex == kStableHex && ready(a);
  });
  for (const KernelAddress& a : kernel) {
    if (stable_ready && (a.flags & 0x01) != 0 && ready(a) &&
        a.hex.compare(0, 16, kStableHex, 16) == 0) {
      return a.hex;
    }
  }
  return "";
}

TEST(StableAddress, ATemporaryAddressIsReplacedByTheStableOneInNamespace) {
  std::string temporary_hex;
  ASSERT_TRUE(test::WaitUntil([&] { return !(temporary_hex = ReadyTemporaryHex()).empty(); }, 30s))
      << "no temporary address of 2001:db8:1:2::/64 (run as ctest's *.InNamespace)";
  const std::string temporary = EightGroups(temporary_hex);

  // Our list flags them as the kernel does.
  const std::vector<InterfaceAddress> ours = platform::InterfaceAddresses(InterfaceFamily::IPv6);
  const auto flags_of = [&ours](const std::string& hex) {
    const auto found = std::find_if(ours.begin(), ours.end(), [&hex](const InterfaceAddress& a) {
      return Hex(a.bytes) == hex;
    });
    return found == ours.end() ? std::string("missing")
                               : std::string(found->temporary ? "temporary" : "stable");
  };
  EXPECT_EQ(flags_of(temporary_hex), "temporary");
  EXPECT_EQ(flags_of(kStableHex), "stable");

  // The check endpoint reports the temporary address, as one would where outgoing
  // connections use it.
  test::TempRoot root;
  test::HttpServer check({.ipv6 = true});
  check.Script("/check", {.body = "Your address: " + temporary + "\n"});
  test::HttpServer provider({.ipv6 = true});
  provider.Script("/update", {.body = "good"});
  SettingsKey key = SettingsKey::Open(KeyAccess::Write);
  key.WriteString(SettingId::URLCheck, check.Url("/check"));
  key.WriteString(SettingId::URLUpdate6, provider.Url("/update?ip=%IP%"));
  key.WriteInteger(SettingId::LogLevel, 3);
  key.Close();

  const test::ProgramRun once = test::RunBuilt(root, "service/vantrel", {"--once"});
  EXPECT_EQ(once.status, 0) << once.err;
  EXPECT_NE(once.err.find("IPv6 address " + temporary +
                          " is a temporary address of this machine; using the stable address " +
                          kStable + " of the same interface and prefix\n"),
            std::string::npos)
      << once.err;
  ASSERT_EQ(provider.Requests().size(), 1u);
  EXPECT_EQ(provider.Requests()[0].target, std::string("/update?ip=") + kStable);
  EXPECT_EQ(nlohmann::json::parse(root.ReadSettings()).value("CurrIP6", ""), kStable);

  const test::ProgramRun checked = test::RunVantrelctl(root, {"check"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.out.find(std::string("IPv6: ") + kStable +
                             " (the stable address in place of the temporary " + temporary +
                             ") is the address last sent; no update needed\n"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(provider.Requests().size(), 1u);
}

}  // namespace
}  // namespace vantrel
