// The manual pages as built, against what the programs do.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace vantrel {
namespace {

// The signals that vantrel(8) names as terms of its SIGNALS section.
std::set<std::string> DocumentedSignals() {
  std::ifstream page(std::string(VANTREL_BINARY_DIR) + "/man/vantrel.8");
  EXPECT_TRUE(page) << "the page was not built";
  std::set<std::string> signals;
  bool in_section = false;
  bool term_next = false;
  const std::regex signal_name("SIG[A-Z0-9]+");
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) in_section = line == ".SH SIGNALS";
    if (in_section && term_next) {
      for (std::sregex_iterator it(line.begin(), line.end(), signal_name), end; it != end; ++it) {
        signals.insert(it->str());
      }
    }
    term_next = line == ".TP";
  }
  return signals;
}

TEST(ManualPages, VantrelNamesEverySignalTheServiceActsOn) {
  // platform/service/linux/service_host.cpp: stop, pause, continue and reload.
  EXPECT_EQ(DocumentedSignals(),
            (std::set<std::string>{"SIGTERM", "SIGINT", "SIGTSTP", "SIGCONT", "SIGHUP"}));
}

}  // namespace
}  // namespace vantrel
