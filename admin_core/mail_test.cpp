#include "admin_core/mail_test.h"

#include "admin_core/admin_settings.h"

namespace vantrel {

namespace {

using platform::MailOutcome;

std::string OutcomeMessage(const platform::MailResult& result) {
  switch (result.outcome) {
    case MailOutcome::Sent:
      return "SMTP test message sent";
    case MailOutcome::NotEstablished:
      return "Can't establish SMTP connection";
    case MailOutcome::NotAuthenticated:
      return "SMTP login not confirmed by the server; no test message sent";
    case MailOutcome::NotSent:
      return "SMTP test message not sent: " + result.detail;
  }
  return "Can't establish SMTP connection";
}

}  // namespace

std::optional<std::string> InvalidMailSettings(const MailTestSettings& settings) {
  if (settings.host.empty() || settings.from.empty()) return "Invalid SMTP settings";
  return PasswordRefusal(settings.password);
}

MailTestResult SendTestMail(const MailTestSettings& settings, platform::SmtpClient& client,
                            platform::UserPassProvider& provider) {
  client.Host = settings.host;
  client.Port = settings.port;
  provider.Username = settings.username;
  provider.Password = settings.password;
  const platform::MailMessage message{settings.from, settings.from, "[DDNS] Test email",
                                      "Testing the SMTP settings."};
  const platform::MailResult result = client.Send(provider, message);
  return {result.outcome == MailOutcome::Sent, OutcomeMessage(result)};
}

}  // namespace vantrel
