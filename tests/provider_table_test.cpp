// The providers by name: the table the programs embed, what its parser refuses, and what a
// provider's choice fills in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "admin_core/provider_setup.h"
#include "admin_core/provider_table.h"

namespace vantrel {
namespace {

// Every entry says where it was confirmed, and every URL either carries the address or says
// why it does not.
TEST(ProviderTable, TheEmbeddedTableHoldsOnlyConfirmedProviders) {
  const std::vector<Provider>& providers = Providers();
  EXPECT_GE(providers.size(), 20u);
  std::set<std::string> names;
  for (const Provider& provider : providers) {
    SCOPED_TRACE(provider.key);
    EXPECT_EQ(provider.checked, "provider documentation, read 2026-12");
    EXPECT_TRUE(provider.docs.starts_with("http")) << provider.docs;
    EXPECT_TRUE(names.insert(provider.name).second);
    for (const std::string* url : {&provider.ipv4, &provider.ipv6}) {
      if (url->empty()) continue;
      EXPECT_EQ(url->find("%IP%") != std::string::npos, !provider.addressFromCaller) << *url;
    }
    EXPECT_EQ(FindProvider(provider.key), &provider);
  }
  EXPECT_EQ(FindProvider("DuckDNS"), FindProvider("duckdns"));
  EXPECT_EQ(FindProvider("nosuchprovider"), nullptr);
}

constexpr char kGood[] =
    "[good]\n"
    "name = Good\n"
    "ipv4 = https://dyn.example/u?h=%HOST%&t=%SECRET%&ip=%IP%\n"
    "host = the host\n"
    "secret = the token\n"
    "docs = https://dyn.example/docs\n"
    "checked = provider documentation\n";

TEST(ProviderTable, FaultsAreRefusedWithTheirLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string basic =
      "[basic]\nname = B\nuser = %USER%\nlogin = the login\nsecret = s\ndocs = d\nchecked = c\n";
  const Case cases[] = {
      {std::string(kGood) + "colour = blue\n", "line 8: unknown \"colour = blue\""},
      {std::string(kGood) + "address = somewhere\n", "line 8: unknown \"address = somewhere\""},
      {std::string(kGood) + "name = Again\n", "line 8: name given twice"},
      {std::string(kGood) + kGood, "line 8: the provider good again"},
      {"name = Early\n" + std::string(kGood), "line 1: expected \"name = value\""},
      {"[Good]\n", "line 1: a provider's key is lower-case letters and digits"},
      {"# comment\n\n[good\n", "line 3: a provider's key"},
      {basic + "ipv4 = https://b.example/u?ip=%IP%\nhost = h\n", "line 1: basic: a host, though"},
      {basic + "ipv4 = https://b.example/u?h=%HOST%&ip=%IP%&p=%SECRET%\nhost = h\n",
       "basic: %SECRET% in a URL of a provider with a user name"},
      {basic + "ipv4 = http://b.example/u?h=%HOST%&ip=%IP%\nhost = h\n", "basic: not an https URL"},
      {basic + "ipv4 = https://b.example/u?h=%HOST%&ip=%IPV4%\nhost = h\n",
       "basic: an unknown placeholder"},
      {basic + "ipv4 = https://b.example/u?h=%HOST%\nhost = h\n", "basic: no %IP% in"},
      {basic + "ipv4 = https://b.example/u?h=%HOST%\nhost = h\naddress = caller\n", ""},
      {basic + "ipv4 = https://b.example/u?h=%HOST%&ip=%IP%\nhost = h\naddress = caller\n",
       "basic: %IP% in a URL of a provider that takes the caller's address"},
      {"[token]\nname = T\nipv4 = https://t.example/?ip=%IP%\nsecret = s\ndocs = d\nchecked = c\n",
       "line 1: token: no %SECRET% in"},
      {"[token]\nname = T\nipv4 = https://t.example/?h=%HOST%&ip=%IP%&s=%SECRET%\nsecret = s\n"
       "docs = d\nchecked = c\n",
       "token: no host, though a URL or the user name takes it"},
      {"[nouser]\nname = N\nuser = %HOST%\nlogin = l\nhost = h\n"
       "ipv4 = https://n.example/?ip=%IP%\nsecret = s\ndocs = d\nchecked = c\n",
       "nouser: a login without user %USER%"},
      {"[nodocs]\nname = N\nipv4 = https://n.example/?ip=%IP%&s=%SECRET%\nsecret = s\n"
       "checked = c\n",
       "nodocs: no docs"},
      {kGood, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ProviderTable table = ParseProviders(c.text);
    if (c.error.empty()) {
      EXPECT_FALSE(table.error) << table.error.message;
      EXPECT_EQ(table.providers.size(), 1u);
      continue;
    }
    EXPECT_EQ(table.error.code, ErrorCode::InvalidInput);
    EXPECT_NE(table.error.message.find(c.error), std::string::npos) << table.error.message;
    EXPECT_TRUE(table.providers.empty());
  }
}

TEST(ProviderTable, AChoiceFillsTheTemplatesOrSaysWhatIsMissing) {
  const Provider token = ParseProviders(kGood).providers.at(0);
  // The secret is percent-encoded, so that no "&" or "%IP%" in it becomes part of the URL.
  const ProviderSetup filled = SetUpProvider(token, {0, "home-1.example", "", "a&b%IP%c d"});
  ASSERT_FALSE(filled.error) << filled.error.message;
  EXPECT_EQ(filled.settings.urlUpdate,
            "https://dyn.example/u?h=home-1.example&t=a%26b%25IP%25c%20d&ip=%IP%");
  EXPECT_EQ(filled.settings.urlUpdate6, "");
  EXPECT_EQ(filled.settings.urlUsername, "");
  EXPECT_EQ(filled.settings.urlPassword, "");

  const std::pair<ProviderChoice, std::string> refused[] = {
      {{0, "", "", "secret"}, "Good needs the host name: the host."},
      {{0, "home&ip=1", "", "secret"}, "The host name may hold only letters, digits,"},
      {{0, "home", "", ""}, "Good needs the secret: the token."},
      {{0, "home", "", "two\nlines"}, "A password cannot hold a NUL, a line break"},
  };
  for (const auto& [choice, error] : refused) {
    SCOPED_TRACE(choice.host + "|" + choice.secret);
    const ProviderSetup setup = SetUpProvider(token, choice);
    EXPECT_EQ(setup.error.message.substr(0, error.size()), error);
  }
  const Provider* dynu = FindProvider("dynu");
  ASSERT_NE(dynu, nullptr);
  EXPECT_EQ(SetUpProvider(*dynu, {0, "home.example", "", "pw"}).error.message,
            "Dynu needs the user name: the user name shown in the control panel.");
}

}  // namespace
}  // namespace vantrel
