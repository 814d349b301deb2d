#include <string>

#include "common/network_text.h"
#include "platform/smtp/smtp_client.h"
#include "service/vantrel_service.h"

namespace vantrel {

void TVantrelService::SendChangeNotification(const std::string& address, AddressFamily family) {
  if (Config.SmtpHost.empty() || Config.SmtpFrom.empty() || Config.SmtpSubject.empty()) return;
  // The server and the login are those of the settings at the time of the mail.
  IdSMTP1.Host = Config.SmtpHost;
  IdSMTP1.Port = Config.SmtpPort;
  IdUserPassProvider1.Username = Config.SmtpUsername;
  IdUserPassProvider1.Password = Config.SmtpPassword;
  const platform::MailMessage message{
      .from = Config.SmtpFrom,
      .to = Config.SmtpFrom,
      .subject = Config.SmtpSubject,
      .body = "New " + std::string(FamilyWord(family)) + " address is " + address,
  };
  const platform::MailResult result = IdSMTP1.Send(IdUserPassProvider1, message);
  switch (result.outcome) {
    case platform::MailOutcome::Sent:
      WriteLog("  SMTP notification sent to " + Config.SmtpFrom, MessageLevel::Event);
      break;
    case platform::MailOutcome::NotEstablished:
      WriteLog("  Can't establish SMTP connection", MessageLevel::Event, LogKind::Failure);
      WriteLog("    " + NetworkTextForLog(result.detail), MessageLevel::Event, LogKind::Failure);
      break;
    case platform::MailOutcome::NotAuthenticated:
    case platform::MailOutcome::NotSent:
      // Connected, but the mail did not go out: not a delivery, and not a connection
      // failure either.
      WriteLog("  SMTP notification to " + Config.SmtpFrom +
                   " not sent: " + NetworkTextForLog(result.detail),
               MessageLevel::Event, LogKind::Failure);
      break;
  }
}

}  // namespace vantrel
