// The service restart after a save, and the Test button's mail.
#include "admin_core/mail_test.h"
#include "admin_win32/controls.h"
#include "admin_win32/form3.h"

namespace vantrel {

void TForm3::RestartService() {
  const RestartOutcome outcome = RestartVantrelService(face_, service_wait_limits_);
  // Without the service manager or the service the window is of no further use.
  if (outcome == RestartOutcome::NoServiceManager || outcome == RestartOutcome::NoService) {
    termination_.Request();
  }
}

void TForm3::Button3Click() { sendTestMail(); }

void TForm3::sendTestMail() {
  TerminationGate::Hold busy(termination_);
  const MailTestSettings settings{
      ControlText(sSmtpHost),     SpinValue(sSmtpPort),   ControlText(sSmtpUsername),
      ControlText(sSmtpPassword), ControlText(sSmtpFrom),
  };
  if (const auto invalid = InvalidMailSettings(settings)) {
    face_.ShowMessage(*invalid);
    return;
  }
  MailTestResult result;
  {
    WaitCursor cursor;
    face_.ProcessMessages();
    result = SendTestMail(settings, IdSMTP1, IdUserPassProvider1);
  }
  face_.ShowMessage(result.message);
}

}  // namespace vantrel
