#include <chrono>
#include <random>

#include "service/vantrel_service.h"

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
void Shuffle(std::vector<std::string>& list, std::mt19937& random) {
  for (std::size_t i = list.size(); i-- > 1;) {
    std::uniform_int_distribution<std::size_t> draw(0, i);
    std::swap(list[i], list[draw(random)]);
  }
}

}  // namespace

void TVantrelService::BuildDefaultCheckLists() {
  // Seeded at each start, so that every start draws a new order.
  std::mt19937 random(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  CheckUrls4.assign(std::begin(kDefaultCheckUrls4), std::end(kDefaultCheckUrls4));
  Shuffle(CheckUrls4, random);
  CheckUrls6.assign(std::begin(kDefaultCheckUrls6), std::end(kDefaultCheckUrls6));
  Shuffle(CheckUrls6, random);
  CheckFailures4.assign(CheckUrls4.size(), 0);
  CheckFailures6.assign(CheckUrls6.size(), 0);
}

}  // namespace vantrel
