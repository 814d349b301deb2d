#include "service/url_text.h"

#include <algorithm>
#include <cctype>

namespace vantrel {

namespace {

constexpr std::string_view kIpToken = "%IP%";

bool IsIpTokenAt(std::string_view text, std::size_t position) {
  if (text.size() - position < kIpToken.size()) return false;
  for (std::size_t i = 0; i < kIpToken.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[position + i]);
    if (std::toupper(c) != kIpToken[i]) return false;
  }
  return true;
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

std::string MaskUrlPassword(std::string_view url) {
  // A password may hold any character, "/", "?" and "#" included when it is not encoded, so
  // the user-info part runs to the last "@" before the first "/" after the "//".
  const std::size_t scheme_end = url.find("//");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 2;
  const std::size_t path = std::min(url.find('/', authority), url.size());
  const std::size_t at = url.substr(0, path).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(url);
  const std::size_t colon = url.find(':', authority);
  if (colon >= at || colon + 1 == at) return std::string(url);
  std::string masked(url.substr(0, colon + 1));
  masked += "***";
  masked += url.substr(at);
  return masked;
}

}  // namespace vantrel
