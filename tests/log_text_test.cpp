// How URLs and a peer's text are shown in the log and by the administration.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/network_text.h"
#include "common/url_mask.h"

namespace vantrel {
namespace {

TEST(UrlMask, SecretsAreMaskedWhereverTheUrlHoldsThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://user:pw@dyn.example/u?ip=1", "https://user:***@dyn.example/u?ip=1"},
      {"https://u:p:q@dyn.example", "https://u:***@dyn.example"},
      {"https://u:p@x@dyn.example/", "https://u:***@dyn.example/"},
      {"user:pw@dyn.example/u", "user:***@dyn.example/u"},
      {"https://user@dyn.example/", "https://user@dyn.example/"},
      {"https://user:@dyn.example/", "https://user:@dyn.example/"},
      {"https://dyn.example/u?mail=a:b@c", "https://dyn.example/u?mail=a:b@c"},
      // A password written plainly may hold "/", "#", "?" and "@", which end the host
      // elsewhere.
      {"https://user:pa/ss@dyn.example/u", "https://user:***@dyn.example/u"},
      {"https://user:a/b@c/d@dyn.example/u?mail=x@y", "https://user:***@dyn.example/u?mail=x@y"},
      {"https://user:pa#ss@dyn.example/u", "https://user:***@dyn.example/u"},
      {"https://user:pa?s#s@dyn.example", "https://user:***@dyn.example"},
      {"http://user:?#@[::1]:8080/u?ip=%IP%", "http://user:***@[::1]:8080/u?ip=%IP%"},
      // Secrets in the query, by a name that holds one of the words in any letter case.
      {"https://dyn.example/nic?hostname=h&token=abc123&myip=%IP%",
       "https://dyn.example/nic?hostname=h&token=***&myip=%IP%"},
      {"https://dyn.example/u?Password=s/3&API_KEY=k&pwd=p&x-Secret=s&passwd=q#frag",
       "https://dyn.example/u?Password=***&API_KEY=***&pwd=***&x-Secret=***&passwd=***#frag"},
      {"https://dyn.example/u?token=&key&ip=1", "https://dyn.example/u?token=&key&ip=1"},
      {"https://u:p@dyn.example:8443/u?auth_token=t#key=v",
       "https://u:***@dyn.example:8443/u?auth_token=***#key=v"},
      {"https://dyn.example/u?ip=1", "https://dyn.example/u?ip=1"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(MaskUrlSecrets(url), shown) << url;
}

TEST(UrlMask, UrlsInsideATextAreMaskedAndTheRestKept) {
  EXPECT_EQ(MaskUrlsInText("[2026-01-02 03:04:05]   Using update URL https://u:p/w@h/x?key=1\r"),
            "[2026-01-02 03:04:05]   Using update URL https://u:***@h/x?key=***\r");
  EXPECT_EQ(MaskUrlsInText("a http://x/?token=1 b https://y/?pwd=2"),
            "a http://x/?token=*** b https://y/?pwd=***");
  EXPECT_EQ(MaskUrlsInText("no address here: a:b@c"), "no address here: a:b@c");
}

TEST(NetworkText, ControlCharactersAreEscapedAndLongTextIsCut) {
  const std::string long_body(1000, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"good 192.0.2.7", "good 192.0.2.7"},
      {"", ""},
      {"badauth\r\n", "badauth\\r\\n"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"a\tb\x7f" + std::string(1, '\0') + "c", std::string("a\\tb\\x7f\\x00c")},
      {"line\n[2099-01-01 00:00:00] Update successful",
       "line\\n[2099-01-01 00:00:00] Update successful"},
      // UTF-8 is kept; C1 controls and bytes that are not UTF-8 are written out.
      {"Größe \xc2\x9b"
       "31m \xff\xc3",
       "Größe \\u009b31m \\xff\\xc3"},
      {long_body, std::string(200, 'x') + "… (1000 bytes)"},
      {std::string(200, 'y'), std::string(200, 'y')},
      // An escape or a character is never split by the cut.
      {std::string(199, 'z') + "\x1b" + "tail", std::string(199, 'z') + "… (204 bytes)"},
      {std::string(199, 'z') + "é", std::string(199, 'z') + "… (201 bytes)"},
  };
  for (const auto& [received, logged] : cases) {
    EXPECT_EQ(NetworkTextForLog(received), logged) << received;
  }
  const std::string escaped = EscapeControlCharacters(std::string(300, '\r'));
  EXPECT_EQ(escaped.size(), 600u) << "only the network's text for the log is cut";
}

}  // namespace
}  // namespace vantrel
