// provider: the providers known by name, and the update URLs and credentials for one of them.
#include <ostream>

#include "admin_core/provider_setup.h"
#include "common/url_mask.h"
#include "ctl/commands.h"
#include "ctl/secret_input.h"
#include "ctl/stored_settings.h"

namespace vantrel::ctl {

namespace {

std::string Families(const Provider& provider) {
  std::string families = provider.ipv6.empty() ? "IPv4" : "IPv4 and IPv6";
  if (provider.addressFromCaller) families += ", the address the request comes from";
  return families;
}

// The options after the provider's name: --host NAME and --user NAME, each at most once.
struct ProviderOptions {
  std::optional<std::string> host;
  std::optional<std::string> user;
  std::string error;
};
ProviderOptions ReadOptions(const std::vector<std::string>& args) {
  ProviderOptions options;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    std::optional<std::string>* option = args[i] == "--host"   ? &options.host
                                         : args[i] == "--user" ? &options.user
                                                               : nullptr;
    if (option == nullptr) {
      options.error = "provider takes --host NAME and --user NAME, not \"" + args[i] + "\"";
    } else if (i + 1 == args.size()) {
      options.error = args[i] + " needs a value";
    } else if (option->has_value()) {
      options.error = args[i] + " given twice";
    } else {
      *option = args[i + 1];
    }
    if (!options.error.empty()) break;
  }
  return options;
}

// Refuses an option the provider has no use for; empty when all given are used.
std::string UnusedOption(const Provider& provider, const ProviderOptions& options) {
  if (options.host && !provider.TakesHost()) return provider.name + " takes no host name";
  if (options.user && !provider.TakesUser()) {
    return provider.name + " takes no user name" +
           (provider.BasicAuthentication() ? ": the host name is the user name" : "");
  }
  return {};
}

int Usage(const std::string& error, std::ostream& err) {
  err << "vantrelctl: " << error << "\n\n" << UsageText();
  return kUsage;
}

}  // namespace

int ListProviders(std::ostream& out) {
  for (const Provider& provider : Providers()) {
    out << provider.key << ": " << provider.name << " (" << Families(provider) << ")\n";
    if (provider.TakesHost()) out << "  host:     " << provider.host << "\n";
    if (provider.BasicAuthentication()) {
      out << "  user:     " << (provider.TakesUser() ? provider.login : "the host name") << "\n"
          << "  password: " << provider.secret << "\n";
    } else {
      out << "  secret:   " << provider.secret << " (it goes into the URL)\n";
    }
    if (!provider.note.empty()) out << "  note:     " << provider.note << "\n";
    out << "  checked:  " << provider.checked << ": " << provider.docs << "\n";
  }
  return kSuccess;
}

int SetProvider(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err) {
  const Provider* provider = FindProvider(args[1]);
  if (provider == nullptr) {
    return Usage("unknown provider \"" + args[1] + "\"; vantrelctl provider list shows them", err);
  }
  const ProviderOptions options = ReadOptions(args);
  if (!options.error.empty()) return Usage(options.error, err);
  if (const std::string unused = UnusedOption(*provider, options); !unused.empty()) {
    return Usage(unused, err);
  }
  ProviderChoice choice{0, options.host.value_or(""), options.user.value_or(""), {}};
  if (const Error problem = HostAndUserProblem(*provider, choice)) {
    err << "vantrelctl: " << problem.message << "\n";
    return kUsage;
  }
  // Read first, so that a store that cannot be read is not hidden behind the prompt.
  const std::optional<Settings> loaded = LoadSettings(err);
  if (!loaded) return kFailure;
  std::optional<std::string> secret = ReadSecret(
      "secret", "Secret for " + provider->name + " (" + provider->secret + "): ", in, err);
  if (!secret) return kFailure;
  choice.secret = std::move(*secret);
  const ProviderSetup setup = SetUpProvider(*provider, choice);
  if (setup.error) {
    err << "vantrelctl: " << setup.error.message << "\n";
    return kFailure;
  }
  Settings settings = *loaded;
  settings.URLUpdate = setup.settings.urlUpdate;
  settings.URLUpdate6 = setup.settings.urlUpdate6;
  settings.URLUsername = setup.settings.urlUsername;
  settings.URLPassword = setup.settings.urlPassword;
  // The four values change; the passwords are enciphered again under the URLs saved with them.
  if (!SaveSettings(settings, *loaded, err)) return kFailure;
  out << "URLUpdate = " << MaskUrlSecrets(settings.URLUpdate) << "\n"
      << "URLUpdate6 = " << MaskUrlSecrets(settings.URLUpdate6)
      << (settings.URLUpdate6.empty() ? "(no IPv6 update)" : "") << "\n"
      << "URLUsername = " << settings.URLUsername << "\n"
      << "URLPassword = " << (settings.URLPassword.empty() ? "not set" : "set") << "\n";
  if (!provider->note.empty()) out << "Note: " << provider->note << "\n";
  return kSuccess;
}

}  // namespace vantrel::ctl
