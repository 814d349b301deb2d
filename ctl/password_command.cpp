// set-password: a password from the terminal or a pipe, never from the command line.
#include <istream>
#include <ostream>

#include "ctl/commands.h"
#include "ctl/stored_settings.h"
#include "platform/system/terminal.h"

namespace vantrel::ctl {

namespace {

// Typed twice on a terminal; one line from a pipe or file.
std::optional<std::string> ReadPassword(const std::string& what, std::istream& in,
                                        std::ostream& err) {
  if (platform::StandardInputIsTerminal()) {
    const std::optional<std::string> first =
        platform::ReadHiddenLine("Password for " + what + ": ");
    if (!first) {
      err << "vantrelctl: no password given; nothing stored\n";
      return std::nullopt;
    }
    const std::optional<std::string> again = platform::ReadHiddenLine("Again: ");
    if (again != first) {
      err << "vantrelctl: the two entries differ; nothing stored\n";
      return std::nullopt;
    }
    return first;
  }
  std::string line;
  if (!std::getline(in, line)) {
    err << "vantrelctl: no password on standard input; nothing stored\n";
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int SetPassword(const std::string& which, std::istream& in, std::ostream& err) {
  if (which != "url" && which != "smtp") {
    err << "vantrelctl: set-password takes url or smtp\n\n" << UsageText();
    return kUsage;
  }
  // Read first, so that a store that cannot be read is not hidden behind the prompt.
  const std::optional<Settings> loaded = LoadSettings(err);
  if (!loaded) return kFailure;
  const bool url = which == "url";
  const std::optional<std::string> password =
      ReadPassword(url ? "the update URL" : "the SMTP server", in, err);
  if (!password) return kFailure;
  if (const auto refusal = PasswordRefusal(*password)) {
    err << "vantrelctl: " << *refusal << "\n";
    return kFailure;
  }
  Settings settings = *loaded;
  (url ? settings.URLPassword : settings.SmtpPassword) = *password;
  return SaveSettings(settings, *loaded, err) ? kSuccess : kFailure;
}

}  // namespace vantrel::ctl
