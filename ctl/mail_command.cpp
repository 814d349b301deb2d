// test-mail: the window's mail test with the stored mail settings.
#include <ostream>

#include "admin_core/mail_test.h"
#include "ctl/commands.h"
#include "ctl/stored_settings.h"

namespace vantrel::ctl {

int TestMail(std::ostream& out, std::ostream& err) {
  const std::optional<Settings> settings = LoadSettings(err);
  if (!settings) return kFailure;
  const MailTestSettings mail{settings->SmtpHost, settings->SmtpPort, settings->SmtpUsername,
                              settings->SmtpPassword, settings->SmtpFrom};
  if (const auto invalid = InvalidMailSettings(mail)) {
    out << *invalid << "\n";
    return kFailure;
  }
  platform::SmtpClient client;
  platform::UserPassProvider provider;
  const MailTestResult result = SendTestMail(mail, client, provider);
  out << result.message << "\n";
  return result.sent ? kSuccess : kFailure;
}

}  // namespace vantrel::ctl
