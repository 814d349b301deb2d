#include "admin_core/provider_table.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "admin_core/provider_text.h"
#include "common/ascii.h"

namespace vantrel {

namespace {

// The values a section may give, each once.
struct Field {
  std::string_view name;
  std::string Provider::*member;
};
constexpr std::array<Field, 10> kFields{{
    {"name", &Provider::name},
    {"ipv4", &Provider::ipv4},
    {"ipv6", &Provider::ipv6},
    {"user", &Provider::user},
    {"host", &Provider::host},
    {"login", &Provider::login},
    {"secret", &Provider::secret},
    {"note", &Provider::note},
    {"docs", &Provider::docs},
    {"checked", &Provider::checked},
}};
// The one value of `address`: the provider takes the address the request comes from.
constexpr std::string_view kAddressKey = "address";
constexpr std::string_view kFromCaller = "caller";

constexpr std::array<std::string_view, 3> kPlaceholders{"%IP%", "%HOST%", "%SECRET%"};

Error LineError(std::size_t line, const std::string& problem) {
  return {ErrorCode::InvalidInput, "providers, line " + std::to_string(line) + ": " + problem};
}

bool Holds(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The URL templates the provider has: IPv4, and IPv6 where documented.
std::vector<const std::string*> Templates(const Provider& provider) {
  std::vector<const std::string*> templates{&provider.ipv4};
  if (!provider.ipv6.empty()) templates.push_back(&provider.ipv6);
  return templates;
}

// What is wrong with a provider's entry as a whole; empty when nothing is.
std::string EntryProblem(const Provider& provider) {
  for (const auto& [field, member] : {std::pair{"name", &Provider::name},
                                      {"ipv4", &Provider::ipv4},
                                      {"secret", &Provider::secret},
                                      {"docs", &Provider::docs},
                                      {"checked", &Provider::checked}}) {
    if ((provider.*member).empty()) return std::string("no ") + field;
  }
  bool takes_host = provider.user == "%HOST%";
  for (const std::string* url : Templates(provider)) {
    if (!StartsWithIgnoringCase(*url, "https://")) return "not an https URL: " + *url;
    for (std::size_t at = url->find('%'); at != std::string::npos; at = url->find('%', at + 1)) {
      const std::string_view rest = std::string_view(*url).substr(at);
      if (std::none_of(kPlaceholders.begin(), kPlaceholders.end(),
                       [rest](std::string_view name) { return rest.starts_with(name); })) {
        return "an unknown placeholder in " + *url;
      }
      at = url->find('%', at + 1);  // past the placeholder's closing "%"
    }
    if (Holds(*url, "%IP%") == provider.addressFromCaller) {
      return provider.addressFromCaller
                 ? "%IP% in a URL of a provider that takes the caller's address"
                 : "no %IP% in " + *url;
    }
    if (Holds(*url, "%SECRET%") == provider.BasicAuthentication()) {
      return provider.BasicAuthentication() ? "%SECRET% in a URL of a provider with a user name"
                                            : "no %SECRET% in " + *url;
    }
    takes_host = takes_host || Holds(*url, "%HOST%");
  }
  if (!provider.user.empty() && provider.user != "%HOST%" && provider.user != "%USER%") {
    return "user is neither %HOST% nor %USER%";
  }
  if (provider.TakesUser() == provider.login.empty()) {
    return provider.TakesUser() ? "no login for user %USER%" : "a login without user %USER%";
  }
  if (takes_host == provider.host.empty()) {
    return takes_host ? "no host, though a URL or the user name takes it"
                      : "a host, though nothing takes it";
  }
  return {};
}

bool ValidKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

const Provider* FindIn(const std::vector<Provider>& providers, std::string_view key) {
  const auto found = std::find_if(providers.begin(), providers.end(), [key](const Provider& p) {
    return EqualsIgnoringCase(p.key, key);
  });
  return found == providers.end() ? nullptr : &*found;
}

ProviderTable Failed(Error error) { return {{}, std::move(error)}; }

}  // namespace

ProviderTable ParseProviders(std::string_view text) {
  std::vector<Provider> providers;
  std::vector<std::string_view> given;  // the values the current section gave
  std::size_t section_line = 0;
  // The section before a new one, and the last, is checked as a whole.
  const auto section_problem = [&]() -> Error {
    if (providers.empty()) return {};
    const std::string problem = EntryProblem(providers.back());
    if (problem.empty()) return {};
    return LineError(section_line, providers.back().key + ": " + problem);
  };
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = TrimmedBlanks(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::string_view key = line.substr(1, line.size() - 2);
      if (line.back() != ']' || !ValidKey(key)) {
        return Failed(
            LineError(number, "a provider's key is lower-case letters and digits in [ ]"));
      }
      if (Error problem = section_problem()) return Failed(std::move(problem));
      if (FindIn(providers, key)) {
        return Failed(LineError(number, "the provider " + std::string(key) + " again"));
      }
      providers.push_back({});
      providers.back().key = key;
      section_line = number;
      given.clear();
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || providers.empty()) {
      return Failed(LineError(number, "expected \"name = value\" in a provider's section"));
    }
    const std::string_view name = TrimmedBlanks(line.substr(0, equals));
    const std::string_view value = TrimmedBlanks(line.substr(equals + 1));
    if (std::find(given.begin(), given.end(), name) != given.end()) {
      return Failed(LineError(number, std::string(name) + " given twice"));
    }
    Provider& provider = providers.back();
    const auto field = std::find_if(kFields.begin(), kFields.end(),
                                    [name](const Field& f) { return f.name == name; });
    if (field != kFields.end()) {
      provider.*(field->member) = value;
    } else if (name == kAddressKey && value == kFromCaller) {
      provider.addressFromCaller = true;
    } else {
      return Failed(
          LineError(number, "unknown \"" + std::string(name) + " = " + std::string(value) + "\""));
    }
    given.push_back(name);
  }
  if (Error problem = section_problem()) return Failed(std::move(problem));
  return {std::move(providers), {}};
}

const std::vector<Provider>& Providers() {
  // The table is part of the program: a fault in it is the build's, which its test catches.
  static const std::vector<Provider> providers = [] {
    ProviderTable table = ParseProviders(kProviderText);
    if (table.error) throw std::logic_error(table.error.message);
    return std::move(table.providers);
  }();
  return providers;
}

const Provider* FindProvider(std::string_view key) { return FindIn(Providers(), key); }

}  // namespace vantrel
