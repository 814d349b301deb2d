// The switch parser is the same on every system.
#include "platform/service/service_install.h"
#include "common/ascii.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vantrel::platform {

ServiceCommand ParseServiceCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--")) {
      arg.remove_prefix(2);
    } else if (arg.starts_with("-") || arg.starts_with("/")) {
      arg.remove_prefix(1);
    } else {
      continue;
    }
    const std::string word = AsciiLowered(arg);
    if (word == "install") return ServiceCommand::Install;
    if (word == "uninstall") return ServiceCommand::Uninstall;
  }
  return ServiceCommand::Run;
}

}  // namespace vantrel::platform
