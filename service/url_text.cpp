#include "service/url_text.h"
#include "common/ascii.h"

#include <cctype>

namespace vantrel {

namespace {

constexpr std::string_view kIpToken = "%IP%";

bool IsIpTokenAt(std::string_view text, std::size_t position) {
  return StartsWithIgnoringCase(text.substr(position), kIpToken);
}

}  // namespace

std::string ReplaceIpToken(std::string_view url, std::string_view address) {
  std::string result;
  result.reserve(url.size() + address.size());
  for (std::size_t i = 0; i < url.size();) {
    if (IsIpTokenAt(url, i)) {
      result += address;
      i += kIpToken.size();
    } else {
      result += url[i++];
    }
  }
  return result;
}

}  // namespace vantrel
