// set-password: a password from the terminal or a pipe, never from the command line.
#include <ostream>

#include "ctl/commands.h"
#include "ctl/secret_input.h"
#include "ctl/stored_settings.h"

namespace vantrel::ctl {

int SetPassword(const std::string& which, std::istream& in, std::ostream& err) {
  if (which != "url" && which != "smtp") {
    err << "vantrelctl: set-password takes url or smtp\n\n" << UsageText();
    return kUsage;
  }
  // Read first, so that a store that cannot be read is not hidden behind the prompt.
  const std::optional<Settings> loaded = LoadSettings(err);
  if (!loaded) return kFailure;
  const bool url = which == "url";
  const std::optional<std::string> password = ReadSecret(
      "password",
      std::string("Password for ") + (url ? "the update URL" : "the SMTP server") + ": ", in, err);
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
