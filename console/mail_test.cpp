// The Test button: a test mail with the mail settings as they stand on the form.
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>

#include "console/form3.h"
#include "console/wait_cursor.h"

namespace vantrel {

namespace {

using platform::MailOutcome;

QString OutcomeMessage(const platform::MailResult& result) {
  switch (result.outcome) {
    case MailOutcome::Sent:
      return QStringLiteral("SMTP test message sent");
    case MailOutcome::NotEstablished:
      return QStringLiteral("Can't establish SMTP connection");
    case MailOutcome::NotAuthenticated:
      return QStringLiteral("SMTP login not confirmed by the server; no test message sent");
    case MailOutcome::NotSent:
      return QStringLiteral("SMTP test message not sent: ") + QString::fromStdString(result.detail);
  }
  return QStringLiteral("Can't establish SMTP connection");
}

}  // namespace

void TForm3::Button3Click() { sendTestMail(); }

void TForm3::sendTestMail() {
  Busy busy(*this);
  if (sSmtpHost->text().isEmpty() || sSmtpFrom->text().isEmpty()) {
    showMessage(QStringLiteral("Invalid SMTP settings"));
    return;
  }
  platform::MailResult result;
  {
    WaitCursor cursor;
    QCoreApplication::processEvents();
    IdSMTP1.Host = sSmtpHost->text().toStdString();
    IdSMTP1.Port = sSmtpPort->value();
    IdUserPassProvider1.Username = sSmtpUsername->text().toStdString();
    IdUserPassProvider1.Password = sSmtpPassword->text().toStdString();
    const std::string address = sSmtpFrom->text().toStdString();
    const platform::MailMessage message{address, address, "[DDNS] Test email",
                                        "Testing the SMTP settings."};
    result = IdSMTP1.Send(IdUserPassProvider1, message);
  }
  showMessage(OutcomeMessage(result));
}

}  // namespace vantrel
