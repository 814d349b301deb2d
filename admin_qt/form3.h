#pragma once

#include <QWidget>
#include <chrono>

#include "admin_core/settings_form.h"
#include "admin_qt/form3_view.h"
#include "admin_qt/message_boxes.h"
#include "platform/smtp/smtp_client.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;

namespace vantrel {

// The console's window: every setting on four tabs, Save, Apply and Cancel, the service
// restart after a save and the mail test. Loads the settings when it is constructed. What the
// window does is the settings form's; the window draws it.
class TForm3 : public QWidget {
  Q_OBJECT

 public:
  // `messages` shows every message of the window and must outlive it.
  explicit TForm3(MessageBoxes& messages, QWidget* parent = nullptr);

  // Mail test components.
  platform::SmtpClient IdSMTP1;
  platform::UserPassProvider IdUserPassProvider1;

  // Controls; the widgets are owned by the window.
  QPushButton* Button1;
  QPushButton* Button2;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QWidget* TabSheet2;
  QWidget* TabSheet3;
  QLineEdit* sURLUpdate;
  QLineEdit* sURLUpdate6;
  QLineEdit* sURLUsername;
  QLineEdit* sURLPassword;
  QLineEdit* sURLCheck;
  QSpinBox* sCheckInterval;
  QSpinBox* sCheckForce;
  QPushButton* Button5;
  QLabel* Label8;
  QLabel* Label9;
  QLineEdit* sLogDir;
  QLabel* Label10;
  QLineEdit* sLogFile;
  QLabel* Label11;
  QSpinBox* sLogSize;
  QLabel* Label15;
  QLineEdit* sSmtpHost;
  QLabel* Label16;
  QLineEdit* sSmtpSubject;
  QLabel* Label17;
  QLineEdit* sSmtpUsername;
  QLabel* Label18;
  QLineEdit* sSmtpFrom;
  QLabel* Label19;
  QLineEdit* sSmtpPassword;
  QLabel* Label20;
  QSpinBox* sSmtpPort;
  QPushButton* Button3;
  QComboBox* ComboBox1;
  QWidget* TabSheet4;
  QTextEdit* RichEdit1;
  QPushButton* Button4;

  // Click handlers: Cancel, Save, Test, Apply, Provider....
  void Button2Click() { form_.Cancel(); }
  void Button1Click() { form_.Save(); }
  void Button3Click() { form_.TestMail(IdSMTP1, IdUserPassProvider1); }
  void Button4Click() { form_.Apply(); }
  void Button5Click() { form_.ChooseProvider(); }

  // True once the program has been asked to end; the request takes effect when the running
  // handler has returned to the event loop (ApplicationTerminate is emitted then).
  bool TerminationRequested() const { return form_.TerminationRequested(); }
  // 1 once an error has asked the program to end, else 0.
  int ExitCode() const { return form_.ExitCode(); }

  // The longest each wait of the restart lasts, and the longest single sleep in it.
  void SetServiceWaitLimits(std::chrono::milliseconds wait, std::chrono::milliseconds sleep);

 signals:
  void ApplicationTerminate();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildWindow();
  void buildDdnsTab();
  void buildLoggingTab();
  void buildEmailTab();
  void buildAboutTab();

  Form3View view_;
  SettingsForm form_{view_};
};

}  // namespace vantrel
