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
  const std::size_t scheme_end = url.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.substr(authority, authority_end - authority).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t colon = url.substr(authority, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return std::string(url);
  std::string masked(url.substr(0, authority + colon + 1));
  masked += "***";
  masked += url.substr(authority + at);
  return masked;
}

}  // namespace vantrel
