#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantrel {

// A dynamic-DNS provider whose update is one HTTP GET, as admin_core/providers.ini describes
// it: the update URL templates and where the host name, the user name and the secret go.
struct Provider {
  std::string key;   // the name vantrelctl takes
  std::string name;  // the name shown
  // The update URLs, with %IP% for the service to fill in, %HOST% for the host name and
  // %SECRET% for the secret; ipv6 is empty when the provider documents no IPv6 update.
  std::string ipv4;
  std::string ipv6;
  // With basic authentication: what the user name becomes (%HOST% or %USER%); empty when the
  // secret goes into the URL instead.
  std::string user;
  std::string host;                // what the host name is; empty when the provider takes none
  std::string login;               // with user %USER%: what the user name is
  std::string secret;              // what the secret is
  bool addressFromCaller = false;  // the provider takes the address the request comes from
  std::string note;
  std::string docs;     // the provider's pages the entry was checked against
  std::string checked;  // how it was confirmed

  bool TakesHost() const { return !host.empty(); }
  bool TakesUser() const { return user == "%USER%"; }
  bool BasicAuthentication() const { return !user.empty(); }
};

struct ProviderTable {
  std::vector<Provider> providers;
  Error error;  // what is wrong with the text, naming its line; none when it is sound
};

// Reads the table from its text: "[key]" starts a provider, "name = value" lines describe it,
// lines starting with "#" and blank lines are skipped. Every entry is checked: its keys known
// and given once, a name, an https IPv4 URL, %IP% in every URL unless the provider takes the
// caller's address, the secret either in every URL or as the basic authentication's password,
// the host described exactly when a URL or the user name takes it, where it was confirmed.
ProviderTable ParseProviders(std::string_view text);

// The providers the programs know, from the table embedded at build time, in its order.
const std::vector<Provider>& Providers();

// The provider `key` names, in any letter case; null when none does.
const Provider* FindProvider(std::string_view key);

}  // namespace vantrel
