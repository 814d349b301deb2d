#include "admin_core/provider_setup.h"

#include <algorithm>

#include "admin_core/admin_settings.h"

namespace vantrel {

namespace {

bool Unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// As a URL's query or path carries any text: every byte but the unreserved ones as %XX, so that
// a "&", "#" or "%IP%" in a secret stays part of it.
std::string PercentEncoded(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    if (Unreserved(c)) {
      encoded += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string Replaced(std::string text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

// A host name as the providers take it: letters, digits, "-", "." and "_".
bool HostName(std::string_view host) {
  return !host.empty() &&
         std::all_of(host.begin(), host.end(), [](char c) { return Unreserved(c) && c != '~'; });
}

Error Refused(const std::string& message) { return {ErrorCode::InvalidInput, message}; }

}  // namespace

Error HostAndUserProblem(const Provider& provider, const ProviderChoice& choice) {
  if (provider.TakesHost() && !HostName(choice.host)) {
    return Refused(choice.host.empty()
                       ? provider.name + " needs the host name: " + provider.host + "."
                       : "The host name may hold only letters, digits, \"-\", \".\" and \"_\".");
  }
  if (provider.TakesUser() && choice.user.empty()) {
    return Refused(provider.name + " needs the user name: " + provider.login + ".");
  }
  if (std::any_of(choice.user.begin(), choice.user.end(),
                  [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    return Refused("The user name cannot hold a line break or another control character.");
  }
  return {};
}

ProviderSetup SetUpProvider(const Provider& provider, const ProviderChoice& choice) {
  if (Error problem = HostAndUserProblem(provider, choice)) return {std::move(problem), {}};
  if (choice.secret.empty()) {
    return {Refused(provider.name + " needs the secret: " + provider.secret + "."), {}};
  }
  if (const auto refusal = PasswordRefusal(choice.secret)) return {Refused(*refusal), {}};

  const auto fill = [&](const std::string& url) {
    if (url.empty()) return url;
    return Replaced(Replaced(url, "%HOST%", choice.host), "%SECRET%",
                    PercentEncoded(choice.secret));
  };
  ProviderSettings settings{fill(provider.ipv4), fill(provider.ipv6), {}, {}};
  if (provider.BasicAuthentication()) {
    settings.urlUsername = provider.TakesUser() ? choice.user : choice.host;
    settings.urlPassword = choice.secret;
  }
  return {{}, std::move(settings)};
}

}  // namespace vantrel
