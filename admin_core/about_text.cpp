#include "admin_core/about_text.h"

namespace vantrel {

std::vector<std::string> AboutParagraphs() {
  const std::string site = VANTREL_WEBSITE;
  const std::string licence = site + (site.ends_with('/') ? "" : "/") + "LICENSE.TXT";
  return {
      "About",
      "",
      "For instructions on using Vantrel and other information about it, see ",
      "<" + site + ">",
      "",
      "License",
      "",
      "See <" + licence + ">",
      "",
      "Privacy",
      "",
      "This software does not transmit any usage, statistics, or personal information other "
      "than that required for updating a dynamic DNS service, i.e. it performs an \"external IP "
      "check\" followed by a call to the nominated DDNS API.  Because you have complete control "
      "over the API calls used, no information is transmitted to any site without your consent.",
  };
}

}  // namespace vantrel
