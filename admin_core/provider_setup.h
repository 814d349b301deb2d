#pragma once

#include <cstddef>
#include <string>

#include "admin_core/provider_table.h"
#include "common/error.h"

namespace vantrel {

// What the user gives for a provider: in the windows' chooser and to `vantrelctl provider`.
struct ProviderChoice {
  std::size_t provider = 0;  // its place in Providers()
  std::string host;
  std::string user;    // only for a provider that takes the user name (%USER%)
  std::string secret;  // the password or token
};

// The values a provider's choice fills in: both update URLs and the update's credentials.
struct ProviderSettings {
  std::string urlUpdate;
  std::string urlUpdate6;
  std::string urlUsername;
  std::string urlPassword;
};

struct ProviderSetup {
  Error error;  // HostAndUserProblem, or what is wrong with the secret; none when all is fine
  ProviderSettings settings;
};

// What keeps the host name or the user name of `choice` from serving `provider`, in words for
// the user; none when they can. Told before a secret is asked for.
Error HostAndUserProblem(const Provider& provider, const ProviderChoice& choice);

// The settings `choice` makes of `provider`'s templates: %HOST% becomes the host name and
// %SECRET% the secret, percent-encoded, %IP% stays for the service. With basic authentication
// the user name (the host name or the one given) and the secret are the credentials; without
// it both stay empty, so that no password saved for another provider goes to this one. The
// IPv6 URL stays empty where the provider has none.
ProviderSetup SetUpProvider(const Provider& provider, const ProviderChoice& choice);

}  // namespace vantrel
