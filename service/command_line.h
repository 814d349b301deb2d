#pragma once

#include <string>

namespace vantrel {

// What one start of the vantrel program was asked to do.
enum class ProgramAction { Run, Install, Uninstall, Once, Help, Version, Usage };

struct CommandLine {
  ProgramAction action = ProgramAction::Run;
  bool force = false;  // --once: update even an unchanged address
  std::string error;   // ProgramAction::Usage: what was wrong, for the user
};

// No switch runs the service. The install and uninstall switches keep every spelling the
// service framework accepts ("/install", "-install", "--install", any letter case); --once,
// --force, --help and --version are spelt only so. Anything else is a usage error.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The text --help prints, which a usage error also shows.
std::string UsageText();
// "vantrel 1.0.0".
std::string VersionText();

}  // namespace vantrel
