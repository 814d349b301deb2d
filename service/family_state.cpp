#include "service/family_state.h"

#include <chrono>
#include <random>
#include <span>

namespace vantrel {

namespace {

// Public endpoints that answer a plain GET with the caller's address. The bracketed hosts
// are reached over IPv6 only, so they report the IPv6 address.
const char* const kDefaultCheckUrls4[] = {
    "http://icanhazip.com/",         "http://ipinfo.io/ip",           "http://ifconfig.me/ip",
    "http://checkip.amazonaws.com/", "https://ddns.oray.com/checkip", "http://api.ip.sb/ip",
};
const char* const kDefaultCheckUrls6[] = {
    "http://[icanhazip.com]/",
    "http://[api.ip.sb]/ip",
    "http://[api64.ipify.org]/",
};

// Fisher-Yates: from the last index down to 1, exchange with a uniformly drawn earlier one.
std::vector<std::string> Shuffled(std::span<const char* const> urls, std::mt19937& random) {
  std::vector<std::string> list(urls.begin(), urls.end());
  for (std::size_t i = list.size(); i-- > 1;) {
    std::uniform_int_distribution<std::size_t> draw(0, i);
    std::swap(list[i], list[draw(random)]);
  }
  return list;
}

FamilyState FreshState(AddressFamily family, SettingId update_url, SettingId sent_address,
                       std::span<const char* const> check_urls, std::mt19937& random) {
  std::vector<std::string> urls = Shuffled(check_urls, random);
  std::vector<std::int32_t> failures(urls.size(), 0);
  return {family, update_url, sent_address, std::move(urls), std::move(failures), false, {}};
}

}  // namespace

std::array<FamilyState, kAddressFamilies.size()> FreshFamilyStates() {
  // Seeded at each start, so that every start draws a new order.
  std::mt19937 random(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  // Drawn in this order: the IPv4 list first.
  FamilyState ipv4 = FreshState(AddressFamily::IPv4, SettingId::URLUpdate, SettingId::CurrIP,
                                kDefaultCheckUrls4, random);
  FamilyState ipv6 = FreshState(AddressFamily::IPv6, SettingId::URLUpdate6, SettingId::CurrIP6,
                                kDefaultCheckUrls6, random);
  return {std::move(ipv4), std::move(ipv6)};
}

}  // namespace vantrel
