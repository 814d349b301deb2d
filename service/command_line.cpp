#include "service/command_line.h"

#include <string_view>

#include "platform/service/service_install.h"

namespace vantrel {

namespace {

using platform::ServiceCommand;

// The install or uninstall switch `arg` names, as the service framework reads it.
ServiceCommand FrameworkSwitch(const char* arg) {
  const char* const argv[] = {"vantrel", arg};
  return platform::ParseServiceCommand(2, argv);
}

CommandLine UsageError(std::string error) {
  return {ProgramAction::Usage, false, std::move(error)};
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine command;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    ProgramAction action = ProgramAction::Usage;
    if (arg == "--force") {
      force = true;
      continue;
    }
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      action = ProgramAction::Help;
    } else if (arg == "--version") {
      action = ProgramAction::Version;
    } else if (arg == "--once") {
      action = ProgramAction::Once;
    } else if (FrameworkSwitch(argv[i]) == ServiceCommand::Install) {
      action = ProgramAction::Install;
    } else if (FrameworkSwitch(argv[i]) == ServiceCommand::Uninstall) {
      action = ProgramAction::Uninstall;
    } else {
      return UsageError("unknown argument \"" + std::string(arg) + "\"");
    }
    // Help and version win over anything else; two different actions are a mistake.
    if (action == ProgramAction::Help || action == ProgramAction::Version)
      return {action, false, {}};
    if (command.action != ProgramAction::Run && command.action != action) {
      return UsageError("choose one of --install, --uninstall and --once");
    }
    command.action = action;
  }
  if (force && command.action != ProgramAction::Once) {
    return UsageError("--force goes only with --once");
  }
  command.force = force;
  return command;
}

std::string UsageText() {
  const platform::ServiceHelp help = platform::ServiceHelpText();
  return "Usage: vantrel [--install | --uninstall | --once [--force] | --help | --version]\n"
         "\n" +
         help.running +
         "\n"
         "\n"
         "  --install     " +
         help.install +
         "\n"
         "  --uninstall   " +
         help.uninstall +
         "\n"
         "  --once        check the address of each configured family once, update the\n"
         "                provider when it changed, and exit; the log lines also go to\n"
         "                standard error\n"
         "  --force       with --once: update even an unchanged address\n"
         "  --help        show this text\n"
         "  --version     show the version\n"
         "\n"
         "Exit status: 0 success, 1 failure (with --once: a family could not be checked, or\n"
         "its update failed or was refused by the provider), 2 wrong usage.\n"
         "Settings: " +
         help.settings + "\n";
}

std::string VersionText() { return std::string("vantrel ") + VANTREL_VERSION; }

}  // namespace vantrel
