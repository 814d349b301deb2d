// The Test button: a test mail with the mail settings as they stand on the form.
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>

#include "admin_core/mail_test.h"
#include "admin_qt/form3.h"
#include "admin_qt/wait_cursor.h"

namespace vantrel {

void TForm3::Button3Click() { sendTestMail(); }

void TForm3::sendTestMail() {
  TerminationGate::Hold busy(termination_);
  const MailTestSettings settings{
      sSmtpHost->text().toStdString(),     sSmtpPort->value(),
      sSmtpUsername->text().toStdString(), sSmtpPassword->text().toStdString(),
      sSmtpFrom->text().toStdString(),
  };
  if (const auto invalid = InvalidMailSettings(settings)) {
    face_.ShowMessage(*invalid);
    return;
  }
  MailTestResult result;
  {
    WaitCursor cursor;
    QCoreApplication::processEvents();
    result = SendTestMail(settings, IdSMTP1, IdUserPassProvider1);
  }
  face_.ShowMessage(result.message);
}

}  // namespace vantrel
