#include "common/url_mask.h"
#include "common/ascii.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantrel {

namespace {

constexpr std::string_view kMask = "***";
constexpr std::array<std::string_view, 5> kSecretWords{"pass", "pwd", "token", "key", "secret"};

bool NamesASecret(std::string_view name) {
  const std::string lower = AsciiLowered(name);
  return std::any_of(kSecretWords.begin(), kSecretWords.end(), [&lower](std::string_view word) {
    return lower.find(word) != std::string::npos;
  });
}

// Where the host part starts: after the user-info when there is one. The password is masked
// into `masked` (everything before the host), and its end returned.
std::size_t MaskUserInfo(std::string_view url, std::string& masked) {
  const std::size_t scheme_end = url.find("//");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 2;
  const std::size_t colon = url.find(':', authority);
  const std::size_t first_at = url.find('@', colon);
  // A ":" past the first "/" is in the path, so there is no password before it.
  if (colon == std::string_view::npos || first_at == std::string_view::npos ||
      url.substr(authority, colon - authority).find('/') != std::string_view::npos) {
    return 0;
  }
  // A "/" may belong to the password, so only the query or the fragment bounds it; an "@" in
  // the path then masks more than the password, never less.
  const std::size_t query = std::min(url.find_first_of("?#", first_at), url.size());
  const std::size_t at = url.substr(0, query).rfind('@');
  if (colon + 1 == at) return 0;  // an empty password
  masked.append(url.substr(0, colon + 1)).append(kMask);
  return at;
}

}  // namespace

std::string MaskUrlSecrets(std::string_view url) {
  std::string masked;
  masked.reserve(url.size());
  std::size_t done = MaskUserInfo(url, masked);
  const std::size_t host = done;
  const std::size_t query = url.find('?', host);
  const std::size_t fragment = std::min(url.find('#', host), url.size());
  if (query == std::string_view::npos || query > fragment) {
    masked.append(url.substr(done));
    return masked;
  }
  masked.append(url.substr(done, query + 1 - done));
  for (std::size_t start = query + 1; start <= fragment;) {
    const std::size_t end = std::min(url.find('&', start), fragment);
    const std::string_view parameter = url.substr(start, end - start);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && equals + 1 < parameter.size() &&
        NamesASecret(parameter.substr(0, equals))) {
      masked.append(parameter.substr(0, equals + 1)).append(kMask);
    } else {
      masked.append(parameter);
    }
    if (end < fragment) masked += '&';
    start = end + 1;
  }
  masked.append(url.substr(fragment));
  return masked;
}

std::string MaskUrlsInText(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::string masked;
  masked.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t found = text.find("://"); found != std::string_view::npos;
       found = text.find("://", done)) {
    std::size_t start = found;
    while (start > done && !blank(text[start - 1])) --start;
    std::size_t end = found;
    while (end < text.size() && !blank(text[end])) ++end;
    masked.append(text.substr(done, start - done));
    masked.append(MaskUrlSecrets(text.substr(start, end - start)));
    done = end;
  }
  masked.append(text.substr(done));
  return masked;
}

}  // namespace vantrel
